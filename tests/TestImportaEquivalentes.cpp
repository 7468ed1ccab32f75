// The equivalents the importer keeps: read from each row's SUBSTÂNCIA and APRESENTAÇÃO when the database is
// written, one group per ingredients, strength and form, whoever makes them.
#include "Catalogue.h"
#include "Database.h"
#include "DatabaseWriter.h"
#include "Importer.h"
#include "Paths.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The helper varies the texts a group is read from, and the maker; class, type and price stay the
// same, so they cannot explain a difference between groups.
ListRecord record(int row, const QString& substancia, const QString& laboratorio, const QString& produto,
                  const QString& apresentacao)
{
    ListRecord r;
    r.row = row;
    r.substancia = substancia;
    // The number comes from the length of the laboratory's name: EMS gives 13.111.111/0001-11,
    // MEDLEY 16.111.111/0001-11. Two names of equal length would share a CNPJ.
    r.cnpj = QStringLiteral("%1.111.111/0001-11").arg(10 + laboratorio.size());
    r.laboratorio = laboratorio;
    r.produto = produto;
    r.apresentacao = apresentacao;
    r.classe = QStringLiteral("J1C - PENICILINAS DE AMPLO ESPECTRO");
    r.tipo = QStringLiteral("Genérico");
    // One price, to match the single PMC rate the catalogue is made with.
    r.pmcs = {QStringLiteral("10,00")};
    return r;
}

} // namespace

class TestImportaEquivalentes : public QObject
{
    Q_OBJECT

private slots:
    void gruposDaLista();
};

void TestImportaEquivalentes::gruposDaLista()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Catalogue c(Importer::groupNames(), {PmcRate{QStringLiteral("18"), 1800, false}});
    // Rows 2 and 3 differ in case, accents, blanks and pack size, yet share a group. Row 4 changes
    // the strength and row 5 the ingredient, so each stands alone. Rows 6 and 7 name the same pair
    // in opposite orders, each strength following its ingredient. Row 8 says CAPSULA without DURA
    // and row 9 has no strength: neither gets a group.
    const QList<ListRecord> rows = {
        record(2, "AMOXICILINA", "EMS", "AMOXICILINA", "500 MG CAP DURA CT BL AL PLAS TRANS X 21"),
        record(3, "amoxicilina ", "MEDLEY", "AMOXICILINA", "500MG CÁP DURA CT 3 BL AL PLAS X 10"),
        record(4, "AMOXICILINA", "EMS", "AMOXICILINA", "875 MG CAP DURA CT BL AL PLAS X 14"),
        record(5, "CEFALEXINA", "EMS", "CEFALEXINA", "500 MG CAP DURA CT BL AL PLAS X 10"),
        record(6, "LOSARTANA POTÁSSICA;HIDROCLOROTIAZIDA", "EMS", "LOSARTANA + HCT",
               "50 MG + 12,5 MG COM REV CT BL AL PLAS X 30"),
        record(7, "HIDROCLOROTIAZIDA + LOSARTANA POTÁSSICA", "MEDLEY", "ARADOIS H",
               "12,5 MG + 50 MG COM REV CT BL AL PLAS X 30"),
        record(8, "AMOXICILINA", "MEDLEY", "AMOXICILINA", "500 MG CAPSULA CT BL AL PLAS X 10"),
        record(9, "AMOXICILINA", "MEDLEY", "AMOXICILINA", "SUSPENSAO CT FR X 60 ML"),
    };
    for (const ListRecord& r : rows) {
        // An empty string means the row was accepted; rows 8 and 9 must be accepted too, though
        // they end without a group.
        QCOMPARE(c.add(r), QString());
    }
    c.finish();
    DatabaseWriter writer(dir.path());
    writer.finish(c);

    Database database;
    database.setDatabaseName(QDir(dir.path()).filePath(databaseFileName()));
    database.setLogin(QStringLiteral("SYSDBA"), QString());
    Transaction transaction(database, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                       QStringLiteral("rec_version"), QStringLiteral("nowait")});
    Query q(database, transaction);
    // The left joins keep presentations without a group. Their null columns make the joined text
    // null, which Coalesce turns into '-' and the count into 0. The content is the whole pack: 3
    // BL of X 10 gives 30.00 un. Ordering by the text makes the result independent of the order of
    // insertion.
    q.addSql(QStringLiteral("Select a.apr_descricao || '|' || Coalesce(g.eqg_descricao, '-') || '|' ||"
                            " Coalesce(e.eqv_conteudo || ' ' || e.eqv_unidade, '-') || '|' ||"
                            " Coalesce((Select Count(*) From apresentacao_equivalencia o"
                            " Where o.eqv_codigo_eqg = e.eqv_codigo_eqg), 0) As A"
                            " From apresentacao a Left Join apresentacao_equivalencia e"
                            " On (e.eqv_codigo_apr = a.apr_codigo_dosavia)"
                            " Left Join equivalencia g On (g.eqg_codigo = e.eqv_codigo_eqg) Order By 1"));
    q.prepare();
    q.open();
    // Each line: the text, its group's description, the pack's content, how many presentations the group has.
    QCOMPARE(TestDatabase::rowsOf(q, {QStringLiteral("A")}),
             (QStringList{
                 "12,5 MG + 50 MG COM REV CT BL AL PLAS X 30|LOSARTANA POTÁSSICA 50 MG + HIDROCLOROTIAZIDA 12,5 "
                 "MG, COM REV|30.00 un|2",
                 "50 MG + 12,5 MG COM REV CT BL AL PLAS X 30|LOSARTANA POTÁSSICA 50 MG + HIDROCLOROTIAZIDA 12,5 "
                 "MG, COM REV|30.00 un|2",
                 "500 MG CAP DURA CT BL AL PLAS TRANS X 21|AMOXICILINA 500 MG, CAP DURA|21.00 un|2",
                 "500 MG CAP DURA CT BL AL PLAS X 10|CEFALEXINA 500 MG, CAP DURA|10.00 un|1",
                 "500 MG CAPSULA CT BL AL PLAS X 10|-|-|0",
                 "500MG CÁP DURA CT 3 BL AL PLAS X 10|AMOXICILINA 500 MG, CAP DURA|30.00 un|2",
                 "875 MG CAP DURA CT BL AL PLAS X 14|AMOXICILINA 875 MG, CAP DURA|14.00 un|1",
                 "SUSPENSAO CT FR X 60 ML|-|-|0",
             }));
}

// The generated main makes a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestImportaEquivalentes)
#include "TestImportaEquivalentes.moc"
