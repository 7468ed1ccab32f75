/*
 * Reads the written presentation of a medicine into a key that is equal for equivalent
 * presentations, a description to show and the content of the pack. le() folds the ingredient
 * names, splits the presentation into tokens and takes it apart from left to right: leForca()
 * reads the strength, the words up to the first pack word must be a form listed in formas(), and
 * leConteudo() multiplies the counts in the rest. Text that does not fit gives no result instead
 * of a guess. An unreadable pack is the exception: it leaves just the content empty. Words are
 * compared folded, so the word sets hold capitals without accents.
 */
#include "Equivalencia.h"

#include "Win1252.h"

#include <algorithm>
#include <QRegularExpression>
#include <QSet>

namespace Equivalencia {

namespace {

// The units of an amount of active ingredient, and what a concentration is given per.
const QSet<QString>& unidadesDose()
{
    // leForca() demands one of these right after each amount; another word there makes the whole
    // strength unreadable.
    static const QSet<QString> set = {
        QStringLiteral("MG"),  QStringLiteral("G"),  QStringLiteral("MCG"), QStringLiteral("UG"),
        QStringLiteral("NG"),  QStringLiteral("UI"), QStringLiteral("U"),   QStringLiteral("MUI"),
        QStringLiteral("ML"),  QStringLiteral("%"),  QStringLiteral("MEQ"), QStringLiteral("MMOL"),
        QStringLiteral("UFC"), QStringLiteral("KG"), QStringLiteral("L"),   QStringLiteral("MCL"),
        QStringLiteral("UTR"), QStringLiteral("DU"), QStringLiteral("UNT"), QStringLiteral("MOL"),
    };
    return set;
}

const QSet<QString>& porQuanto()
{
    // Looked up after a "/" and its optional number. A word outside this set makes porUnidade()
    // refuse the strength, so that an unknown measure is not silently dropped from the key.
    static const QSet<QString> set = {
        QStringLiteral("ML"),   QStringLiteral("G"),  QStringLiteral("L"),         QStringLiteral("DOSE"),
        QStringLiteral("GOTA"), QStringLiteral("GT"), QStringLiteral("JATO"),      QStringLiteral("ACIONAMENTO"),
        QStringLiteral("MG"),   QStringLiteral("H"),  QStringLiteral("24H"),       QStringLiteral("COM"),
        QStringLiteral("CAP"),  QStringLiteral("KG"), QStringLiteral("APLICACAO"), QStringLiteral("SACHE"),
        QStringLiteral("ENV"),  QStringLiteral("FA"), QStringLiteral("AMP"),       QStringLiteral("DIA"),
    };
    return set;
}

// Where the pack begins after the form: its first container, or the count itself.
const QSet<QString>& inicioEmbalagem()
{
    // le() ends the form at the first of these words after the strength. A pack word missing here
    // would be taken into the form, which would then not be found in formas(). "X" is included for
    // packs that give only a count, as in "COM X 30".
    static const QSet<QString> set = {
        QStringLiteral("CT"),   QStringLiteral("FR"),    QStringLiteral("FA"),    QStringLiteral("BL"),
        QStringLiteral("BG"),   QStringLiteral("CX"),    QStringLiteral("ENV"),   QStringLiteral("AMP"),
        QStringLiteral("TB"),   QStringLiteral("BS"),    QStringLiteral("STR"),   QStringLiteral("SER"),
        QStringLiteral("EMB"),  QStringLiteral("BISN"),  QStringLiteral("FLAC"),  QStringLiteral("KIT"),
        QStringLiteral("POT"),  QStringLiteral("SACHE"), QStringLiteral("BOLSA"), QStringLiteral("CARP"),
        QStringLiteral("CJ"),   QStringLiteral("DISP"),  QStringLiteral("EST"),   QStringLiteral("LATA"),
        QStringLiteral("CART"), QStringLiteral("FRA"),   QStringLiteral("X"),     QStringLiteral("SACH"),
        QStringLiteral("FLA"),  QStringLiteral("FRS"),   QStringLiteral("POTE"),  QStringLiteral("SUP"),
    };
    return set;
}

// What a count inside the pack may count: containers that hold the units.
const QSet<QString>& recipientes()
{
    // leConteudo() accepts a number that does not follow "X" only when one of these or an "X"
    // comes next: the 2 in "2 BL" counts blisters.
    static const QSet<QString> set = {
        QStringLiteral("BL"),   QStringLiteral("FR"),    QStringLiteral("FA"),    QStringLiteral("AMP"),
        QStringLiteral("ENV"),  QStringLiteral("STR"),   QStringLiteral("SER"),   QStringLiteral("BG"),
        QStringLiteral("TB"),   QStringLiteral("SACHE"), QStringLiteral("SACH"),  QStringLiteral("CARP"),
        QStringLiteral("FLAC"), QStringLiteral("BS"),    QStringLiteral("BOLSA"), QStringLiteral("FRS"),
        QStringLiteral("BISN"), QStringLiteral("POT"),   QStringLiteral("CX"),    QStringLiteral("FLA"),
        QStringLiteral("CT"),   QStringLiteral("CART"),  QStringLiteral("EMB"),   QStringLiteral("SUP"),
    };
    return set;
}

// Blanks around the signs, a number apart from its unit ("500MG", "5ML"), and accents, case and repeated
// blanks gone: the list writes one presentation in all these ways.
QStringList tokens(const QString& text)
{
    static const QRegularExpression sinais(QStringLiteral("([+()/])"));
    static const QRegularExpression numeroLetra(QStringLiteral("([0-9])([A-Z%])"));
    static const QRegularExpression letraNumero(QStringLiteral("([A-Z])([0-9])"));
    // Folding comes first because the two patterns for numbers and units know only capital
    // letters. "500mg/5mL" becomes "500MG/5ML", then "500MG / 5ML", then "500 MG / 5 ML";
    // simplified() removes the doubled blanks that the replacements leave.
    QString t = dobra(text);
    t.replace(sinais, QStringLiteral(" \\1 "));
    t.replace(numeroLetra, QStringLiteral("\\1 \\2"));
    t.replace(letraNumero, QStringLiteral("\\1 \\2"));
    // "24 H" was one word before the split.
    return t.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A number as the list writes it ("500", "12,5", "0,443", "1.000") in one spelling ("12,50" is "12,5").
std::optional<QString> numero(const QString& token)
{
    // A dot only separates groups of three digits, and the comma starts the decimals: "1.000" is a
    // thousand, while "12.5" is not a number at all.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,3}(?:\\.[0-9]{3})+|[0-9]+)(?:,([0-9]+))?$"));
    const QRegularExpressionMatch m = pattern.match(token);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    QString inteiros = m.captured(1).remove(QLatin1Char('.'));
    // The last digit stays even when it is a zero, so "0,50" becomes "0,5" and "00" becomes "0".
    while (inteiros.size() > 1 && inteiros.startsWith(QLatin1Char('0'))) {
        inteiros.remove(0, 1);
    }
    // "5,00" loses its whole fraction and then the comma too, and so equals "5".
    QString fracao = m.captured(2);
    while (fracao.endsWith(QLatin1Char('0'))) {
        fracao.chop(1);
    }
    return fracao.isEmpty() ? inteiros : inteiros + QLatin1Char(',') + fracao;
}

// The same number in hundredths; nothing for more than two decimals or too large a number.
std::optional<qint64> centesimos(const QString& token)
{
    const std::optional<QString> n = numero(token);
    if (!n) {
        return std::nullopt;
    }
    const QStringList partes = n->split(QLatin1Char(','));
    const QString fracao = partes.value(1);
    // Counted after numero() has dropped the trailing zeros: "1,500" passes as 1,5, while "0,443"
    // is refused. Nine integer digits keep the result far within 64 bits.
    if (fracao.size() > 2 || partes.at(0).size() > 9) {
        return std::nullopt;
    }
    // The fraction is filled up on the right: "12,5" gives 1200 + 50 = 1250, and a missing
    // fraction counts as "00".
    return partes.at(0).toLongLong() * 100 + fracao.leftJustified(2, QLatin1Char('0')).toLongLong();
}

struct Forca
{
    QStringList doses; // "500 MG", "25 MG/ML"
    qsizetype fim = 0; // the token after the strength
};

// "/ML", "/5 ML", "/DOSE" after an amount: what it is given per.
std::optional<QString> porUnidade(const QStringList& t, qsizetype& i)
{
    // Three outcomes: an empty text when no "/" follows, the measure when it is readable, and
    // nothing when a "/" is followed by something unknown, on which leForca() gives up.
    if (i >= t.size() || t.at(i) != QLatin1String("/")) {
        return QString();
    }
    qsizetype j = i + 1;
    QString por;
    if (j < t.size() && numero(t.at(j))) {
        por = *numero(t.at(j)) + QLatin1Char(' ');
        ++j;
    }
    if (j >= t.size() || !porQuanto().contains(t.at(j))) {
        return std::nullopt;
    }
    // The caller's position moves only on success, past the measure, so that reading goes on at
    // the next token. The tokens "/", "5", "ML" give "/5 ML".
    i = j + 1;
    return QStringLiteral("/") + por + t.at(j);
}

// The strength that opens a presentation: amounts joined by "+", each with its unit and what it is per, or a
// group of them in brackets that shares one ("(50 MG + 12,5 MG)/ML").
std::optional<Forca> leForca(const QStringList& t)
{
    // For "(50 MG + 12,5 MG)/ML" the loop collects "50 MG" and "12,5 MG", the closing part adds
    // "/ML" to both, and fim becomes 9, the number of tokens read.
    Forca forca;
    qsizetype i = 0;
    const bool grupo = !t.isEmpty() && t.at(0) == QLatin1String("(");
    if (grupo) {
        ++i;
    }
    for (;;) {
        // An amount needs two tokens, the number and its unit. This also covers an empty text and
        // one that ends in "+", and keeps the accesses below in range.
        if (i + 1 >= t.size()) {
            return std::nullopt;
        }
        const std::optional<QString> n = numero(t.at(i));
        if (!n || !unidadesDose().contains(t.at(i + 1))) {
            return std::nullopt;
        }
        QString dose = *n + QLatin1Char(' ') + t.at(i + 1);
        i += 2;
        const std::optional<QString> por = porUnidade(t, i);
        if (!por) {
            return std::nullopt;
        }
        forca.doses << dose + *por;
        if (i < t.size() && t.at(i) == QLatin1String("+")) {
            ++i;
            continue;
        }
        break;
    }
    if (grupo) {
        if (i >= t.size() || t.at(i) != QLatin1String(")")) {
            return std::nullopt;
        }
        ++i;
        const std::optional<QString> por = porUnidade(t, i);
        // Brackets make sense only with a measure shared by the whole group; without one the text
        // is refused.
        if (!por || por->isEmpty()) {
            return std::nullopt;
        }
        for (QString& dose : forca.doses) {
            // An amount that already has its own measure inside the brackets would get a second
            // one.
            if (dose.contains(QLatin1Char('/'))) {
                return std::nullopt;
            }
            dose += *por;
        }
    }
    forca.fim = i;
    return forca;
}

} // namespace

// Ingredient names and presentations both pass through here, so differences in case, accents and
// blanks do not reach the key.
QString dobra(const QString& text)
{
    return Win1252::unaccentedUpper(text.simplified());
}

const QStringList& formas()
{
    // Folded and split as tokens() splits a presentation: "PÓ P/ SUS OR" is "PO P / SUS OR".
    static const QStringList list = [] {
        // The entries are matched whole, not by their beginning: "COM" and "COM REV" are different
        // forms and lead to different keys. They are read as Latin-1 and split like a
        // presentation, so their order and the blanks around a slash do not matter.
        const char* const escritas[] = {
            "COM",
            "COM REV",
            "COM REV LIB PROL",
            "COM REV LIB RETARD",
            "COM REV LIB MODIF",
            "COM LIB PROL",
            "COM LIB RETARD",
            "COM LIB MODIF",
            "COM EFEV",
            "COM DISP",
            "COM MAST",
            "COM SUBL",
            "COM ORODISP",
            "COM VAG",
            "COM REV DISP",
            "COM SOL",
            "DRG",
            "CAP",
            "CAP DURA",
            "CAP MOLE",
            "CAP GEL MOLE",
            "CAP GEL DURA",
            "CAP DURA LIB PROL",
            "CAP DURA LIB RETARD",
            "CAP DURA LIB MODIF",
            "CAP MOLE LIB PROL",
            "CAP INAL",
            "SOL OR",
            "SOL INJ",
            "SOL OFT",
            "SOL NAS",
            "SOL TOP",
            "SOL DERM",
            "SOL INAL",
            "SOL GOT",
            "SOL OTO",
            "SOL SPR NAS",
            "SOL AER",
            "SOL CAP",
            "SOL BUC",
            "SOL VAG",
            "SOL DIL",
            "SOL RET",
            "SUS OR",
            "SUS INJ",
            "SUS OFT",
            "SUS NAS",
            "SUS SPR NAS",
            "SUS AER",
            "SUS INJ LIB PROL",
            "SUS TOP",
            "PO SUS OR",
            "PO SOL OR",
            "PO LIOF INJ",
            "PO LIOF SOL INJ",
            "PO LIOF SUS INJ",
            "PO SOL INJ",
            "PO SUS INJ",
            "PO INAL",
            "PO EFEV",
            "PO OR",
            "PO TOP",
            "PO P / SUS OR",
            "PO P / SOL OR",
            "PO P / SOL INJ",
            "XPE",
            "ELX",
            "GEL",
            "GEL DERM",
            "GEL OFT",
            "GEL VAG",
            "GEL OR",
            "GEL TOP",
            "GEL DENT",
            "POM",
            "POM DERM",
            "POM OFT",
            "POM VAG",
            "POM RET",
            "CREM",
            "CREM DERM",
            "CREM VAG",
            "LOC",
            "LOC CAP",
            "EMU",
            "EMU INJ",
            "EMU OR",
            "EMU TOP",
            "AER",
            "SPR",
            "SPR NAS",
            "SPR OR",
            "SPR TOP",
            "GRAN",
            "GRAN EFEV",
            "GRAN P / SUS OR",
            "PAS",
            "PAST",
            "SUP",
            "SUP RET",
            "SUP INF",
            "OVL",
            "OVL VAG",
            "ADES",
            "ADES TRANSD",
            "XAMPU",
            "SAB",
            "COL",
            "ENE",
            "GOMA MAST",
            "OLEO",
            "SOL",
            "SUS",
            "TINT",
            "PO",
            "IMPL",
            "ANEL VAG",
            "DIU",
            "FIL",
            "GLOB",
            "SOL INJ LIB PROL",
            "PAS BUC",
            "SOL OR GOT",
            "GEL CREM",
            "ESM",
        };
        QStringList out;
        for (const char* escrita : escritas) {
            // Joined with single blanks, exactly as le() joins the words of the form it looks up.
            out << tokens(QString::fromLatin1(escrita)).join(QLatin1Char(' '));
        }
        return out;
    }();
    return list;
}

// Multiplies the counts of the pack. "CT 2 BL X 15" goes from 100 to 200 at the 2 and to 200 *
// 1500 / 100 = 3000 at the 15, which is 30 units in hundredths. "FR X 120 ML" gives 12000, which
// is 120 mL.
std::optional<Conteudo> leConteudo(const QString& embalagem)
{
    const QStringList t = tokens(embalagem);
    // Starts at 1,00, the value that leaves the first count unchanged.
    qint64 total = 100; // hundredths
    bool contou = false;
    QString unidade = QStringLiteral("un");
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QString& token = t.at(i);
        if (token == QLatin1String("+")) {
            return std::nullopt; // a kit: which of its parts is counted is not written
        }
        // Words carry no count themselves; they matter as neighbours of a number. tokens() leaves
        // out empty parts, so a first character exists.
        if (!token.front().isDigit()) {
            continue;
        }
        const std::optional<qint64> n = centesimos(token);
        if (!n) {
            return std::nullopt;
        }
        const QString antes = i > 0 ? t.at(i - 1) : QString();
        const QString depois = i + 1 < t.size() ? t.at(i + 1) : QString();
        if (antes == QLatin1String("X")) {
            if (depois == QLatin1String("ML") || depois == QLatin1String("G")) {
                unidade = depois == QLatin1String("ML") ? QStringLiteral("mL") : QStringLiteral("g");
                ++i;
            } else if (depois == QLatin1String("L")) {
                // Litres are turned into millilitres so that both compare: "X 1,5 L" takes the
                // total from 100 to 100000, and the count of 150 then makes it 150000, which is
                // 1500 mL.
                unidade = QStringLiteral("mL");
                total *= 1000;
                ++i;
            } else if (!depois.isEmpty() && !recipientes().contains(depois) && depois != QLatin1String("X") &&
                       depois != QLatin1String("UN")) {
                return std::nullopt; // "X 10 MG", "X 1 DOSE": not a count of what is priced
            }
        } else if (!recipientes().contains(depois) && depois != QLatin1String("X")) {
            return std::nullopt; // a number that counts nothing the text names
        }
        // numero() accepts no sign, so this catches zero, which would wipe out the whole product.
        if (*n <= 0) {
            return std::nullopt;
        }
        // Both factors are in hundredths, so one factor of 100 has to go again; what lies below a
        // hundredth is cut off.
        total = total * *n / 100;
        contou = true;
        if (total > qint64(1) << 50) {
            return std::nullopt;
        }
    }
    // A pack such as "FR" alone names no quantity. Returning the starting value would pass it off
    // as one unit.
    if (!contou) {
        return std::nullopt;
    }
    return Conteudo{total, unidade};
}

std::optional<Leitura> le(const QStringList& ingredientes, const QString& apresentacao)
{
    // The two lists run in parallel: folded names for the key and names as written for the
    // description, with the same index for the same ingredient. A name repeated in another
    // spelling is dropped from both, which matters below, where the number of names is compared
    // with the number of amounts.
    QStringList nomes;
    QStringList escritos;
    for (const QString& ingrediente : ingredientes) {
        const QString nome = dobra(ingrediente);
        if (!nome.isEmpty() && !nomes.contains(nome)) {
            nomes << nome;
            escritos << ingrediente.simplified();
        }
    }
    if (nomes.isEmpty()) {
        return std::nullopt;
    }
    const QStringList t = tokens(apresentacao);
    const std::optional<Forca> forca = leForca(t);
    if (!forca) {
        return std::nullopt;
    }
    // The form lies between the strength and the first pack word. In "500 MG COM REV CT BL X 30"
    // the strength ends at token 2 and the form at token 4, leaving "COM REV" as the form and "CT
    // BL X 30" as the pack.
    qsizetype fimForma = forca->fim;
    while (fimForma < t.size() && !inicioEmbalagem().contains(t.at(fimForma))) {
        ++fimForma;
    }
    const QString forma = t.mid(forca->fim, fimForma - forca->fim).join(QLatin1Char(' '));
    // An unlisted form is refused, because leftover words could mean a difference that the key
    // would not express reliably.
    if (forma.isEmpty() || !formas().contains(forma)) {
        return std::nullopt;
    }

    Leitura leitura;
    // Each ingredient with its own amount when the list gives one per ingredient, in the order it names
    // them; the key sorts them, so the order written does not matter.
    QStringList partes;
    QStringList descritas;
    // Pairing goes by position, so it must happen before sorting: amoxicilina and clavulanato with
    // "500 MG + 125 MG" give "AMOXICILINA 500 MG + CLAVULANATO 125 MG", and the same key with both
    // lists reversed. The description keeps the written order.
    if (nomes.size() == forca->doses.size()) {
        for (qsizetype i = 0; i < nomes.size(); ++i) {
            partes << nomes.at(i) + QLatin1Char(' ') + forca->doses.at(i);
            descritas << escritos.at(i) + QLatin1Char(' ') + forca->doses.at(i);
        }
        std::sort(partes.begin(), partes.end());
        leitura.chave = partes.join(QStringLiteral(" + "));
        leitura.descricao = descritas.join(QStringLiteral(" + "));
    } else {
        // With unequal numbers no amount can be assigned to a name. The names are sorted alone and
        // the amounts follow in their written order: B and A with the single amount "50 MG" give
        // "A + B 50 MG".
        QStringList ordenados = nomes;
        std::sort(ordenados.begin(), ordenados.end());
        leitura.chave =
            ordenados.join(QStringLiteral(" + ")) + QLatin1Char(' ') + forca->doses.join(QStringLiteral(" + "));
        leitura.descricao =
            escritos.join(QStringLiteral(" + ")) + QLatin1Char(' ') + forca->doses.join(QStringLiteral(" + "));
    }
    // The form is part of the key but the pack is not: packs of 10 and of 30 of the same medicine
    // share a key and differ in their content.
    leitura.chave += QLatin1Char('|') + forma;
    leitura.descricao += QStringLiteral(", ") + forma;
    // An unreadable pack does not spoil the reading: key and description are still returned, with
    // the content left empty.
    leitura.conteudo = leConteudo(t.mid(fimForma).join(QLatin1Char(' ')));
    return leitura;
}

} // namespace Equivalencia
