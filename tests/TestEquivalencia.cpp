/*
 * Runs Equivalencia over tables of presentation texts and compares what it reads with the values
 * expected. leitura() checks the whole reading of one text, mesmaChave() whether two texts get the
 * same key, and conteudo() the reading of the pack alone. Texts that must not be read are as much
 * a part of the tables as those that must, since a wrong key would join products that are not
 * equivalent. Contents are written as hundredths and a unit, so 2,5 mL is "250 mL".
 */
#include "Equivalencia.h"

#include <QTest>

// Presentation texts as the price list writes them, read into the key that finds their equivalents and the
// pack's content that prices them per unit.
class TestEquivalencia : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs each _data slot with the test of the same name and runs that test once for each
    // row.
    void leitura_data();
    void leitura();
    void mesmaChave_data();
    void mesmaChave();
    void conteudo_data();
    void conteudo();
};

namespace {

// Gives the content a form that fits a table column. A content that was not read becomes empty
// text, so one QCOMPARE covers both outcomes.
QString conteudoTexto(const std::optional<Equivalencia::Conteudo>& c)
{
    return c ? QStringLiteral("%1 %2").arg(c->centesimos).arg(c->unidade) : QString();
}

} // namespace

void TestEquivalencia::leitura_data()
{
    QTest::addColumn<QString>("substancia");
    QTest::addColumn<QString>("apresentacao");
    QTest::addColumn<QString>("chave"); // empty: no key
    QTest::addColumn<QString>("descricao");
    QTest::addColumn<QString>("conteudo"); // hundredths and unit; empty: not read

    // The number after X is the count when no volume or weight follows it: 21 capsules are 2100
    // hundredths of a unit. The packing words between the form and the X enter neither the key nor
    // the description.
    QTest::newRow("capsula dura, X 21") << "AMOXICILINA"
                                        << "500 MG CAP DURA CT BL AL PLAS TRANS X 21"
                                        << "AMOXICILINA 500 MG|CAP DURA"
                                        << "AMOXICILINA 500 MG, CAP DURA"
                                        << "2100 un";
    // Containers multiply: 3 blisters of 10 are 30 units, so 3000. The key loses the accent of
    // POTÁSSICA, while the description, which is for people, keeps it.
    QTest::newRow("comprimido revestido, 3 blisters de 10") << "LOSARTANA POTÁSSICA"
                                                            << "50 MG COM REV CT 3 BL AL PLAS OPC X 10"
                                                            << "LOSARTANA POTASSICA 50 MG|COM REV"
                                                            << "LOSARTANA POTÁSSICA 50 MG, COM REV"
                                                            << "3000 un";
    // With a volume after X the content is in mL and no longer in units: 20 mL gives 2000.
    QTest::newRow("solucao oral por mL") << "DIPIRONA MONOIDRATADA"
                                         << "500 MG/ML SOL OR CT FR PLAS OPC GOT X 20 ML"
                                         << "DIPIRONA MONOIDRATADA 500 MG/ML|SOL OR"
                                         << "DIPIRONA MONOIDRATADA 500 MG/ML, SOL OR"
                                         << "2000 mL";
    // The 5 ML here belongs to the strength and stays in the key as written; only the 150 ML after
    // X is content.
    QTest::newRow("xarope, FR X 150 ML") << "CLORIDRATO DE AMBROXOL"
                                         << "30 MG/5 ML XPE CT FR VD AMB X 150 ML"
                                         << "CLORIDRATO DE AMBROXOL 30 MG/5 ML|XPE"
                                         << "CLORIDRATO DE AMBROXOL 30 MG/5 ML, XPE"
                                         << "15000 mL";
    // Strengths pair with ingredients by position: the first, 1 MG/G, goes to the dexametasona and
    // the second, 5 MG/G, to the neomicina. The tube of 10 G gives 1000.
    QTest::newRow("creme, BG X 40 G, combinacao com decimais")
        << "ACETATO DE DEXAMETASONA;SULFATO DE NEOMICINA"
        << "1 MG/G + 5 MG/G CREM DERM CT BG AL X 10 G"
        << "ACETATO DE DEXAMETASONA 1 MG/G + SULFATO DE NEOMICINA 5 MG/G|CREM DERM"
        << "ACETATO DE DEXAMETASONA 1 MG/G + SULFATO DE NEOMICINA 5 MG/G, CREM DERM"
        << "1000 g";
    // A strength may have three decimals and keeps them all. The blank after the semicolon in the
    // substance must not get into the key.
    QTest::newRow("pomada com decimal de tres casas")
        << "ACETATO DE HIDROCORTISONA; SULFATO DE NEOMICINA"
        << "10 MG/G + 0,443 MG/G POM DERM CT BG AL X 40 G"
        << "ACETATO DE HIDROCORTISONA 10 MG/G + SULFATO DE NEOMICINA 0,443 MG/G|POM DERM"
        << "ACETATO DE HIDROCORTISONA 10 MG/G + SULFATO DE NEOMICINA 0,443 MG/G, POM DERM"
        << "4000 g";
    // The divisor after the bracket applies to each strength inside it, so 50 MG and 12,5 MG both
    // become per ML. The substances are separated by + here and by a semicolon elsewhere; the test
    // splits at either.
    QTest::newRow("concentracao de um grupo")
        << "AMOXICILINA TRI-HIDRATADA + CLAVULANATO DE POTÁSSIO"
        << "(50 MG + 12,5 MG)/ML PÓ SUS OR CT FR VD AMB X 75 ML"
        << "AMOXICILINA TRI-HIDRATADA 50 MG/ML + CLAVULANATO DE POTASSIO 12,5 MG/ML|PO SUS OR"
        << "AMOXICILINA TRI-HIDRATADA 50 MG/ML + CLAVULANATO DE POTÁSSIO 12,5 MG/ML, PO SUS OR"
        << "7500 mL";
    // The content covers the whole pack: 5 ampoules of 3 mL are 15 mL, so 1500.
    QTest::newRow("ampolas de 2 mL") << "DICLOFENACO SÓDICO"
                                     << "25 MG/ML SOL INJ CT 5 AMP VD AMB X 3 ML"
                                     << "DICLOFENACO SODICO 25 MG/ML|SOL INJ"
                                     << "DICLOFENACO SÓDICO 25 MG/ML, SOL INJ"
                                     << "1500 mL";
    // With no X at all, the number before the container is the count: 10 FA are 10 units, so 1000.
    QTest::newRow("po liofilizado, frasco-ampola") << "CEFTRIAXONA SÓDICA"
                                                   << "1 G PO LIOF INJ CT 10 FA VD TRANS"
                                                   << "CEFTRIAXONA SODICA 1 G|PO LIOF INJ"
                                                   << "CEFTRIAXONA SÓDICA 1 G, PO LIOF INJ"
                                                   << "1000 un";
    // A number joined to its unit reads like one set apart, both in 1,00MG/G and in 30G. Zeros at
    // the end of the decimals go, so that 1,00 and 1 give the same key.
    QTest::newRow("unidade colada e decimal com zero") << "VALERATO DE BETAMETASONA"
                                                       << "1,00MG/G GEL CT BG X 30G"
                                                       << "VALERATO DE BETAMETASONA 1 MG/G|GEL"
                                                       << "VALERATO DE BETAMETASONA 1 MG/G, GEL"
                                                       << "3000 g";
    // The + in the pack joins two different things, which have no common unit to price by. The
    // strength and the form stand before it and are still read, so the key is there without a
    // content.
    QTest::newRow("um kit: forma lida, conteudo nao") << "CEFTRIAXONA SÓDICA"
                                                      << "1 G PO SOL INJ CT FA VD INC + AMP DIL X 10 ML"
                                                      << "CEFTRIAXONA SODICA 1 G|PO SOL INJ"
                                                      << "CEFTRIAXONA SÓDICA 1 G, PO SOL INJ"
                                                      << "";
    QTest::newRow("frasco sem volume: conteudo nao") << "IBUPROFENO"
                                                     << "100 MG/ML SUS OR CT FR PLAS"
                                                     << "IBUPROFENO 100 MG/ML|SUS OR"
                                                     << "IBUPROFENO 100 MG/ML, SUS OR"
                                                     << "";
    // From here on nothing may be read at all. An empty key means that le() must return no value,
    // and the two columns after it are then not looked at.
    QTest::newRow("sem forca") << "DIPIRONA"
                               << "COM CT BL AL PLAS X 10"
                               << ""
                               << ""
                               << "";
    QTest::newRow("forma desconhecida") << "DIPIRONA"
                                        << "500 MG COMPR EST CT BL X 10"
                                        << ""
                                        << ""
                                        << "";
    // COM REV alone is a known form, but the extra word before CT could mean another product, so
    // the text is refused instead of being read as plain COM REV.
    QTest::newRow("forma com palavra a mais") << "NIFEDIPINO"
                                              << "20 MG COM REV RETARD CT BL AL X 30"
                                              << ""
                                              << ""
                                              << "";
    QTest::newRow("unidade desconhecida") << "DIPIRONA"
                                          << "500 MGS COM CT BL X 10"
                                          << ""
                                          << ""
                                          << "";
    QTest::newRow("sem substancia") << ""
                                    << "500 MG COM CT BL X 10"
                                    << ""
                                    << ""
                                    << "";
    // Two ingredients and two strengths match in number, yet without a divisor after the bracket
    // the text is refused. The same group followed by /ML is read in an earlier row.
    QTest::newRow("grupo sem o por quanto") << "A;B"
                                            << "(50 MG + 12,5 MG) SUS OR CT FR X 10 ML"
                                            << ""
                                            << ""
                                            << "";
}

void TestEquivalencia::leitura()
{
    QFETCH(QString, substancia);
    QFETCH(QString, apresentacao);
    QFETCH(QString, chave);
    QFETCH(QString, descricao);
    QFETCH(QString, conteudo);

    // Splits at ; or + and leaves the blanks around the names for le() to deal with. An empty
    // substance still gives a list of one empty name, not an empty list.
    static const QRegularExpression separa(QStringLiteral("[;+]"));
    const std::optional<Equivalencia::Leitura> lida = Equivalencia::le(substancia.split(separa), apresentacao);
    if (chave.isEmpty()) {
        // The message shows the key that should not have been there, and reads it only when there
        // is one.
        QVERIFY2(!lida, qPrintable(lida ? lida->chave : QString()));
        return;
    }
    QVERIFY(lida);
    QCOMPARE(lida->chave, chave);
    QCOMPARE(lida->descricao, descricao);
    QCOMPARE(conteudoTexto(lida->conteudo), conteudo);
}

void TestEquivalencia::mesmaChave_data()
{
    QTest::addColumn<QStringList>("substancia1");
    QTest::addColumn<QString>("apresentacao1");
    QTest::addColumn<QStringList>("substancia2");
    QTest::addColumn<QString>("apresentacao2");
    QTest::addColumn<bool>("equivalentes");

    const QStringList amox = {QStringLiteral("AMOXICILINA")};
    // The key leaves the pack out: 21 capsules and 3 blisters of 10 are equivalent, and so are 500
    // MG and 500MG.
    QTest::newRow("outro fabricante, outra embalagem")
        << amox << "500 MG CAP DURA CT BL AL PLAS TRANS X 21" << amox << "500MG CAP DURA CT 3 BL AL PLAS X 10" << true;
    QTest::newRow("caixa, acentos e brancos")
        << QStringList{QStringLiteral("LOSARTANA  POTÁSSICA")} << "50 MG COM REV CT BL X 30"
        << QStringList{QStringLiteral("losartana potassica")} << "50  MG  COM  REV  CT  BL X 28" << true;
    // Each strength moves with its ingredient, so the order in which a label lists them does not
    // count. The 12,50 against 12,5 adds the dropped zero to the same case.
    QTest::newRow("ordem dos ingredientes")
        << QStringList{QStringLiteral("LOSARTANA POTÁSSICA"), QStringLiteral("HIDROCLOROTIAZIDA")}
        << "50 MG + 12,5 MG COM REV CT BL X 30"
        << QStringList{QStringLiteral("HIDROCLOROTIAZIDA"), QStringLiteral("LOSARTANA POTÁSSICA")}
        << "12,50 MG + 50 MG COM REV CT BL X 30" << true;
    QTest::newRow("forma com acento") << amox << "250 MG/5 ML PÓ SUS OR CT FR X 150 ML" << amox
                                      << "250 MG/5 ML PO SUS OR CT FR X 60 ML" << true;
    QTest::newRow("outra forca") << amox << "500 MG CAP DURA CT BL X 21" << amox << "875 MG CAP DURA CT BL X 21"
                                 << false;
    QTest::newRow("outra forma") << amox << "500 MG CAP DURA CT BL X 21" << amox << "500 MG COM REV CT BL X 21"
                                 << false;
    QTest::newRow("outra substancia") << amox << "500 MG CAP DURA CT BL X 21"
                                      << QStringList{QStringLiteral("CEFALEXINA")} << "500 MG CAP DURA CT BL X 21"
                                      << false;
    // Two ingredients with a single strength must still be read, since mesmaChave() requires a key
    // on both sides; the keys only have to differ.
    QTest::newRow("um ingrediente a mais")
        << amox << "500 MG COM REV CT BL X 21"
        << QStringList{QStringLiteral("AMOXICILINA"), QStringLiteral("CLAVULANATO DE POTÁSSIO")}
        << "500 MG COM REV CT BL X 21" << false;
    // 250 MG in 5 ML is 50 MG/ML, a fifth of the other strength, so dropping the 5 from the key
    // would join the two.
    QTest::newRow("concentracao por outro volume")
        << amox << "250 MG/5 ML PO SUS OR CT FR X 150 ML" << amox << "250 MG/ML PO SUS OR CT FR X 150 ML" << false;
}

void TestEquivalencia::mesmaChave()
{
    QFETCH(QStringList, substancia1);
    QFETCH(QString, apresentacao1);
    QFETCH(QStringList, substancia2);
    QFETCH(QString, apresentacao2);
    QFETCH(bool, equivalentes);

    const auto a = Equivalencia::le(substancia1, apresentacao1);
    const auto b = Equivalencia::le(substancia2, apresentacao2);
    // Both texts must be read before the keys are compared. Otherwise a row that expects false
    // could pass merely because one text was not understood, and a-> needs a value in any case.
    QVERIFY(a);
    QVERIFY(b);
    QCOMPARE(a->chave == b->chave, equivalentes);
}

void TestEquivalencia::conteudo_data()
{
    QTest::addColumn<QString>("embalagem");
    QTest::addColumn<QString>("conteudo");

    QTest::newRow("X 30") << "CT BL AL PLAS INC X 30"
                          << "3000 un";
    QTest::newRow("CT 3 BL X 10") << "CT 3 BL X 10"
                                  << "3000 un";
    QTest::newRow("FR X 150 ML") << "FR X 150 ML"
                                 << "15000 mL";
    QTest::newRow("BG X 40 G") << "BG X 40 G"
                               << "4000 g";
    // The count of containers multiplies a weight too: 10 envelopes of 5 g are 50 g, so 5000.
    QTest::newRow("envelopes de 5 g") << "CT 10 ENV X 5 G"
                                      << "5000 g";
    // 5 times 2,5 mL is 12,5 mL, which as 1250 hundredths stays a whole number.
    QTest::newRow("volume com decimal") << "CT 5 AMP X 2,5 ML"
                                        << "1250 mL";
    // Litres are turned into mL so that prices per unit can be compared: 1 L is 1000 mL, so 100000
    // hundredths.
    QTest::newRow("litro") << "BOLSA X 1 L"
                           << "100000 mL";
    QTest::newRow("so as ampolas") << "CT 10 AMP VD AMB"
                                   << "1000 un";
    // A container with no number near it gives no content; a count of one is not assumed.
    QTest::newRow("sem contagem") << "CT FR PLAS OPC"
                                  << "";
    QTest::newRow("um kit") << "CT FA + 1 AMP DIL X 5 ML"
                            << "";
    // The 2 is not followed by a container that it could count, so the text is refused.
    QTest::newRow("numero sem recipiente") << "CT 2 X 10 MG"
                                           << "";
    // The 10 comes after BL and not before it, and no X introduces it, so it is not taken as a
    // count.
    QTest::newRow("numero solto") << "CT BL 10 AL"
                                  << "";
    // 0,125 mL would be 12,5 hundredths, which is not a whole number, so it is refused and not
    // rounded.
    QTest::newRow("decimais demais") << "CT FR X 0,125 ML"
                                     << "";
}

void TestEquivalencia::conteudo()
{
    QFETCH(QString, embalagem);
    QFETCH(QString, conteudo);
    // leConteudo() takes the pack text by itself, without strength or form, so a failure here
    // points at the reading of the pack alone.
    QCOMPARE(conteudoTexto(Equivalencia::leConteudo(embalagem)), conteudo);
}

QTEST_GUILESS_MAIN(TestEquivalencia)
#include "TestEquivalencia.moc"
