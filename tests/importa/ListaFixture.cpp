/*
 * Builds in-memory tables shaped like a published medicine price list and writes them out as
 * .xlsx, .xls or CSV files for tests to read back. A list starts with its notes and a title row,
 * whose index goes into headerRow; data rows then follow under those titles. sample() and large()
 * add theirs through appendData(), which lays cells out in the order of kColumns, while
 * published() has its own titles and fills each row by title. removeColumn() and writeCsv() index
 * rows with headerRow, so it must point at an existing title row by then. The writers leave the
 * fixture unchanged and return an empty string on success, otherwise a message.
 */
#include "ListaFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <xlsxwriter.h>

// SUBSTÂNCIA, CNPJ, LABORATÓRIO, EAN 1, EAN 2, EAN 3, PRODUTO, APRESENTAÇÃO, CLASSE, TIPO, and optionally
// TARJA, RESTRIÇÃO HOSPITALAR, PMC 18 %
const QStringList ListaFixture::kFields = {"substancia", "cnpj",       "laboratorio",  "ean1",   "ean2",
                                           "ean3",       "produto",    "apresentacao", "classe", "tipo",
                                           "tarja",      "hospitalar", "pmc18"};

namespace {

// The published column order; the needed ones by their index in kFields, the others filled with prices,
// codes and flags that the importer must ignore.
struct ColumnDef
{
    // The three spellings of one title, of which withHeader() picks one for the whole row.
    // appendData() recognises the ignored columns by this first spelling whatever the header is,
    // so changing it here can also change which filler a column gets.
    const char* current;
    const char* older;
    const char* unaccented;
    int field; // index in kFields, -1 for an ignored column
};

// The order here is the order of the cells both in the title row and in every row of appendData(),
// which is what keeps values under their titles. A column added here needs a filler in
// appendData() if its field is -1; without one it gets "Não".
const ColumnDef kColumns[] = {
    {"SUBSTÂNCIA", "PRINCÍPIO ATIVO", "SUBSTANCIA", 0},
    {"CNPJ", "CNPJ", "CNPJ", 1},
    {"LABORATÓRIO", "LABORATÓRIO", "LABORATORIO", 2},
    {"CÓDIGO GGREM", "CÓDIGO GGREM", "CODIGO GGREM", -1},
    {"REGISTRO", "REGISTRO", "REGISTRO", -1},
    {"EAN 1", "EAN 1", "EAN 1", 3},
    {"EAN 2", "EAN 2", "EAN 2", 4},
    {"EAN 3", "EAN 3", "EAN 3", 5},
    {"PRODUTO", "PRODUTO", "PRODUTO", 6},
    {"APRESENTAÇÃO", "APRESENTAÇÃO", "APRESENTACAO", 7},
    {"CLASSE TERAPÊUTICA", "CLASSE TERAPÊUTICA", "CLASSE TERAPEUTICA", 8},
    {"TIPO DE PRODUTO\n(STATUS DO PRODUTO)", "TIPO DE PRODUTO", "TIPO DE PRODUTO (STATUS DO PRODUTO)", 9},
    {"REGIME DE PREÇO", "REGIME DE PREÇO", "REGIME DE PRECO", -1},
    {"PF Sem Impostos", "PF Sem Impostos", "PF Sem Impostos", -1},
    {"PF 0%", "PF 0%", "PF 0%", -1},
    {"PF 18%", "PF 18%", "PF 18%", -1},
    // The current edition writes a blank before '%'.
    {"PMC 0 %", "PMC 0%", "PMC 0%", -1},
    {"PMC 18 %", "PMC 18%", "PMC 18%", 12},
    {"PMC 18 % ALC", "PMC 18% ALC", "PMC 18% ALC", -1},
    {"RESTRIÇÃO HOSPITALAR", "RESTRIÇÃO HOSPITALAR", "RESTRICAO HOSPITALAR", 11},
    {"CAP", "CAP", "CAP", -1},
    {"CONFAZ 87", "CONFAZ 87", "CONFAZ 87", -1},
    {"TARJA", "TARJA", "TARJA", 10},
};

// Makes a row of text cells. An empty string still takes a cell, so the ones after it keep their
// column, as in the note row that starts with two empty texts.
ListaFixture::Row textRow(const QStringList& texts)
{
    ListaFixture::Row row;
    for (const QString& t : texts) {
        row << ListaFixture::Cell{t, false};
    }
    return row;
}

// Gives a list that ends with its title row, ready for appendData().
ListaFixture withHeader(ListaFixture::Header header)
{
    ListaFixture f;
    f.rows << textRow({"LISTA DE PREÇOS DE MEDICAMENTOS - PREÇO FÁBRICA E PREÇO MÁXIMO AO CONSUMIDOR"})
           << textRow({"Câmara de Regulação do Mercado de Medicamentos - Secretaria-Executiva"})
           << textRow({"Publicada em 05/12/2026, atualizada em 08/12/2026; preços em reais (R$)."})
           << ListaFixture::Row()
           // A note that names some columns, each in a cell of its own: not yet the header.
           << textRow({"Notas:", "PRODUTO", "APRESENTAÇÃO", "LABORATÓRIO", "CNPJ"})
           << textRow({"", "", "Os campos EAN sem código trazem \"-\"."}) << ListaFixture::Row();
    // Taken before the titles are appended, so the size is the index they are about to get: seven
    // rows lie above, hence 7.
    f.headerRow = int(f.rows.size());
    ListaFixture::Row titles;
    for (const ColumnDef& c : kColumns) {
        // Whatever is neither Current nor Older gets the unaccented titles.
        const char* title = header == ListaFixture::Header::Current ? c.current
                            : header == ListaFixture::Header::Older ? c.older
                                                                    : c.unaccented;
        titles << ListaFixture::Cell{QString::fromUtf8(title), false};
    }
    f.rows << titles;
    return f;
}

} // namespace

// Appends one data row, with fields in the order of kFields. Ten fields are enough; the optional
// ones left out get a filler value instead. A list shorter than ten does not fail, because value()
// gives an empty string past the end. The cells follow kColumns, so this fits the lists of
// withHeader() and not those of published(), whose columns differ.
void ListaFixture::appendData(const QStringList& fields)
{
    Row row;
    // The filler prices come from the row's position, so they are the same in every run and differ
    // between neighbouring cells. In the first row after the title row of withHeader(),
    // rows.size() is 8 and the seed 56: the first price is 10 + 56 = 66, written "66.25", and the
    // next one "67.25".
    int priceSeed = int(rows.size()) * 7;
    // The first ten fields are always written as given; the optional ones only when given.
    constexpr int kAlwaysGiven = 10;
    for (const ColumnDef& c : kColumns) {
        const QString title = QString::fromUtf8(c.current);
        if (c.field >= 0 && (c.field < kAlwaysGiven || c.field < fields.size())) {
            bool number = false;
            if (title.startsWith(QLatin1String("PMC"))) {
                fields.value(c.field).toDouble(&number);
            }
            row << Cell{fields.value(c.field), number};
            continue;
        }
        // Reached by the ignored price columns, and by "PMC 18 %" when the caller gave no price.
        // The remainder keeps the values between 10.25 and 99.25.
        if (title.startsWith(QLatin1String("PF")) || title.startsWith(QLatin1String("PMC"))) {
            row << Cell{QString::number(10 + (priceSeed++ % 90)) + QStringLiteral(".25"), true};
        } else if (title == QStringLiteral("CÓDIGO GGREM")) {
            // The row is not in the list yet, so rows.size() is the index it will have, which
            // makes the code unique within the list. Zero padding to 14 digits after the "5" gives
            // 15 digits in all.
            row << Cell{QStringLiteral("5%1").arg(rows.size(), 14, 10, QLatin1Char('0')), false};
        } else if (title == QLatin1String("REGISTRO")) {
            row << Cell{QStringLiteral("1%1").arg(rows.size(), 12, 10, QLatin1Char('0')), false};
        } else if (title == QStringLiteral("REGIME DE PREÇO")) {
            row << Cell{QStringLiteral("Regulado"), false};
        } else if (title == QLatin1String("TARJA")) {
            // Reached only when the caller left this optional field out.
            row << Cell{QStringLiteral("Tarja Vermelha"), false};
        } else {
            // Covers the yes-or-no columns, the hospital restriction among them when it was not
            // given.
            row << Cell{QStringLiteral("Não"), false};
        }
    }
    rows << row;
}

// A small list of twelve data rows, each there for one case that the importer must tell apart. All
// of them give just ten fields, so TARJA, RESTRIÇÃO HOSPITALAR and the PMC 18 % price come from
// the fillers of appendData(). Tests may depend on the order of the rows: the repeated
// presentation has to come after the one whose EAN is kept.
ListaFixture ListaFixture::sample(Header header)
{
    ListaFixture f = withHeader(header);
    const QString alfa = QStringLiteral("LABORATÓRIO ALFA LTDA");
    const QString alfaCnpj = QStringLiteral("11.111.111/0001-11");
    const QString beta = QStringLiteral("BETA FARMA S/A");
    const QString betaCnpj = QStringLiteral("22.222.222/0001-22");
    const QString gama = QStringLiteral("GAMA GENÉRICOS LTDA");
    const QString gamaCnpj = QStringLiteral("33.333.333/0001-33");
    const QString trio = QStringLiteral("DIPIRONA MONOIDRATADA;CITRATO DE ORFENADRINA;CAFEÍNA ANIDRA");
    const QString x10 = QStringLiteral("300 MG + 35 MG + 50 MG COM CT BL AL PLAS TRANS X 10");
    const QString n2b = QStringLiteral("N2B - ANALGÉSICOS NÃO NARCÓTICOS");
    // substancia, cnpj, laboratorio, ean1, ean2, ean3, produto, apresentacao, classe, tipo
    f.appendData({trio, alfaCnpj, alfa, "7890000000017", "-", "-", "ANALGIFLEX", x10, n2b, "Referência"});
    // The code stands in the second EAN column, between the two ways of having none: a dash and an
    // empty cell.
    f.appendData({trio, alfaCnpj, alfa, "-", "7890000000024", "", "ANALGIFLEX",
                  "300 MG + 35 MG + 50 MG COM CT BL AL PLAS TRANS X 30", n2b, "Referência"});
    // The same presentation again (another price regime): one presentation, its first EAN kept.
    f.appendData({trio, alfaCnpj, alfa, "7890000000031", "-", "-", "ANALGIFLEX", x10, n2b, "Referência"});
    // The generic: the same three substances joined by '+', in another order, with stray blanks.
    f.appendData({"CAFEÍNA ANIDRA +  CITRATO DE ORFENADRINA + DIPIRONA MONOIDRATADA ", gamaCnpj, gama, "0000000000000",
                  "7890000000048", "-", "DIPIRONA MONOIDRATADA + CITRATO DE ORFENADRINA + CAFEÍNA ANIDRA", x10, n2b,
                  "Genérico"});
    // A similar, EAN placeholders only, the class spelled without accents.
    f.appendData({"DIPIRONA MONOIDRATADA; CITRATO DE ORFENADRINA; CAFEÍNA ANIDRA", betaCnpj, beta, "-", "    -     ",
                  "0", "MIORRELAX", "COM CT BL AL PLAS TRANS X 20", "N2B - ANALGESICOS NAO NARCOTICOS", "Similar"});
    // One of the three substances only: not an alternative to the reference.
    f.appendData({"DIPIRONA MONOIDRATADA", betaCnpj, beta, "7890000000055", "-", "-", "FEBRINA",
                  "500 MG COM CT BL AL PLAS TRANS X 10", n2b, "Similar"});
    // Laboratory ALFA spelled another way, once.
    f.appendData({"AMOXICILINA TRI-HIDRATADA", alfaCnpj, "LABORATORIO ALFA LTDA", "7890000000062", "-", "-", "AMOXALFA",
                  "500 MG CAP GEL DURA CT BL AL PLAS INC X 21", "J1C - PENICILINAS DE AMPLO ESPECTRO", "Novo"});
    // A class code that the shipped table does not know.
    f.appendData({"COLECALCIFEROL", gamaCnpj, gama, "7890000000079", "-", "-", "ZETAVIT",
                  "7000 UI COM CT BL AL PLAS INC X 4", "Z9Z - CLASSE SEM GRUPO CONHECIDO", "Específico"});
    // No class at all.
    f.appendData({"CARBÔMER", gamaCnpj, gama, "7890000000086", "-", "-", "NEUTROGEL", "2 MG/G GEL OFT CT BG X 10 G",
                  "-", "Similar"});
    // A reference spelled in capitals without accent.
    f.appendData({"AMOXICILINA TRI-HIDRATADA", betaCnpj, beta, "7890000000093", "-", "-", "BETAMOX",
                  "500 MG CAP GEL DURA CT BL AL PLAS INC X 21", "J1C - PENICILINAS DE AMPLO ESPECTRO", "REFERENCIA"});
    // Rows that cannot be used: no product name, a broken CNPJ.
    f.appendData({"PARACETAMOL", alfaCnpj, alfa, "7890000000109", "-", "-", "", "500 MG COM X 20", n2b, "Genérico"});
    f.appendData(
        {"PARACETAMOL", "12.345", alfa, "7890000000116", "-", "-", "PARAFEBRIL", "500 MG COM X 20", n2b, "Similar"});
    // A footer as published lists have it: a blank row, then a single cell in the first column,
    // which is not a product.
    f.rows << Row() << textRow({"Fonte: CMED. Lista sujeita a alterações."});
    return f;
}

// A list of any length for tests of volume. Nothing is random: every value follows from the row
// number, so the same count gives the same list. Three rows in a row are packages of one product,
// sharing brand, substances, laboratory, class, type and tarja, and differing in package size, EAN
// and price.
ListaFixture ListaFixture::large(int rows)
{
    ListaFixture f = withHeader(Header::Current);
    // These two bound the distinct laboratories and substances however many rows are asked for, so
    // a long list repeats them.
    const int labs = 400;
    const int substances = 600;
    // The lengths of this table and the ones below are written as plain numbers where they are
    // indexed (16, 10, 20, 16 and 10). Dropping an entry without lowering its number would read
    // past the end, and an added one would not be used until the number is raised.
    static const char* const stems[] = {"AMOXI", "CEFA", "DIPI",  "PARA",   "LOSA",  "ATENO",  "METFO", "OMEPRA",
                                        "SINVA", "FLUO", "CLONA", "IBUPRO", "DICLO", "PREDNI", "LEVO",  "AZITRO"};
    static const char* const classes[] = {"N2B - ANALGÉSICOS NÃO NARCÓTICOS",
                                          "J1C - PENICILINAS DE AMPLO ESPECTRO",
                                          "C9A - INIBIDORES DA ECA PUROS",
                                          "A10J - BIGUANIDAS",
                                          "A2B - ANTIULCEROSOS",
                                          "C10A - HIPOLIPEMIANTES",
                                          "N6A - ANTIDEPRESSIVOS",
                                          "M1A - ANTIRREUMÁTICOS NÃO ESTEROIDES",
                                          "R6A - ANTI-HISTAMÍNICOS",
                                          "Z9Z - CLASSE SEM GRUPO CONHECIDO"};
    // Repeated entries set the proportions: of the twenty, eight are "Similar", seven "Genérico"
    // and only one "Referência".
    static const char* const types[] = {"Genérico",   "Similar", "Similar",  "Novo",      "Genérico",
                                        "Específico", "Similar", "Genérico", "Biológico", "Genérico",
                                        "Similar",    "Similar", "Genérico", "Novo",      "Similar",
                                        "Genérico",   "Similar", "Genérico", "Similar",   "Referência"};
    static const char* const syllables[] = {"A",  "BE",  "CA",  "DO", "FE", "GA", "LI", "MA",
                                            "NO", "PRA", "QUI", "RE", "SO", "TA", "VI", "ZO"};
    // The three syllables come from different bits of the hash and may coincide between products;
    // the number at the end is what keeps names apart. Product 0 has hash 0 and becomes "AAA 0".
    auto brand = [&](quint32 h, int product) { // brand-like names spread over the alphabet, unique by number
        return QStringLiteral("%1%2%3 %4")
            .arg(QLatin1String(syllables[(h >> 3) % 16]), QLatin1String(syllables[(h >> 9) % 16]),
                 QLatin1String(syllables[(h >> 14) % 16]))
            .arg(product);
    };
    // The number at the end makes the name unique, since stem and letter repeat. For 35, the stem
    // is number 35 % 16 = 3, "PARA", and the letter is 'A' + 2, which gives "PARAC 35".
    auto substance = [&](int i) {
        return QStringLiteral("%1%2 %3").arg(QLatin1String(stems[i % 16])).arg(QChar('A' + (i / 16) % 26)).arg(i);
    };
    // The class spellings of real editions.
    static const char* const tarjas[] = {"Tarja Vermelha",
                                         "Tarja Vermelha(*)",
                                         "Tarja  Vermelha",
                                         "Venda Livre",
                                         "Tarja Sem Tarja",
                                         "Tarja Preta",
                                         "Tarja Vermelha sob restrição",
                                         "- (*)",
                                         "Sem informações de tarja (*)",
                                         "(**)"};
    // As the list writes its prices: hospital-only rows without one, ICMS-exempt ones with the asterisk,
    // thousands separators, and number cells.
    auto pmc18 = [](int r, bool hospitalar) {
        // The product is unsigned so that a large row number wraps instead of overflowing. The
        // result lies between 500 and 900499 cents, so the whole part has at most four digits and
        // one thousands separator is enough below.
        const int cents = 500 + int((quint32(r) * 40503u) % 900000u);
        const QString reais = QString::number(cents / 100);
        // Padded to two digits: 122009 cents are "1220" and "09", not "9".
        const QString centavos = QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
        if (hospitalar) {
            return QStringLiteral("-");
        }
        // Row 3 gives "1220,09*". These row numbers are odd, so the form with a thousands
        // separator, kept for even rows, loses none of its cases.
        if (r % 10 == 3) {
            return reais + QLatin1Char(',') + centavos + QLatin1Char('*');
        }
        // Row 4 has 162512 cents and gives "1.625,12". Shorter amounts have no thousands to
        // separate and fall through to the plain form.
        if (r % 2 == 0 && reais.size() > 3) {
            return reais.chopped(3) + QLatin1Char('.') + reais.right(3) + QLatin1Char(',') + centavos;
        }
        // The point makes this the one form that appendData() can read as a number, so these
        // prices become number cells: row 1 gives "410.03".
        return reais + QLatin1Char('.') + centavos;
    };
    for (int r = 0; r < rows; ++r) {
        // One row in twenty, starting with row 7.
        const bool hospitalar = r % 20 == 7;
        const int product = r / 3;
        // Scatters consecutive product numbers over 32 bits; the unsigned multiplication wraps. As
        // the factor is odd, different products get different values. The fields below take
        // different shifts of it, so that they do not all change in step.
        const quint32 h = quint32(product) * 2654435761u;
        const int lab = int(h % labs);
        QString substancia = substance(int((h >> 8) % substances));
        // About one product in seven has a second substance, joined by ';' as in the published
        // lists.
        if (h % 7 == 0) {
            substancia += QStringLiteral(";") + substance(int((h >> 12) % substances));
        }
        // All thirteen fields are given, so no filler replaces the tarja, the hospital flag or the
        // price. Laboratory 5 gets the CNPJ "10000185/0001-05", the same wherever it appears. The
        // EAN counts the rows, from "7890000000001", so none repeats. The package holds 10, 20 or
        // 30 units for the three rows of a product.
        f.appendData(
            {substancia, QStringLiteral("%1/0001-%2").arg(10000000 + lab * 37).arg(lab % 100, 2, 10, QLatin1Char('0')),
             QStringLiteral("LABORATÓRIO %1 LTDA").arg(lab),
             QStringLiteral("789%1").arg(r + 1, 10, 10, QLatin1Char('0')), "-", "-", brand(h, product),
             QStringLiteral("%1 MG COM CT BL AL PLAS TRANS X %2").arg(50 * (1 + product % 10)).arg(10 * (1 + r % 3)),
             QString::fromUtf8(classes[(h >> 4) % 10]), QString::fromUtf8(types[(h >> 16) % 20]),
             QString::fromUtf8(tarjas[(h >> 5) % 10]), hospitalar ? QStringLiteral("Sim") : QStringLiteral("Não"),
             pmc18(r, hospitalar)});
    }
    return f;
}

// Builds a list in one of the layouts of real editions, with eight products chosen for how their
// prices and flags are written. The shape decides what stands above the titles, or on a sheet
// before them, and whether the price columns are PMC or PMVG.
ListaFixture ListaFixture::published(Published shape)
{
    // The published columns that matter, among others that the importer ignores; two titles as editions
    // really wrote them ("CÓDIGO GGREM " with a trailing blank, "PMC 22 %  ALLC", "PF 20,5%2").
    const bool government = shape == Published::Government;
    QStringList titles = {"SUBSTÂNCIA",
                          "CNPJ",
                          "LABORATÓRIO",
                          "CÓDIGO GGREM ",
                          "REGISTRO",
                          "EAN 1",
                          "EAN 2",
                          "EAN 3",
                          "PRODUTO",
                          "APRESENTAÇÃO",
                          "CLASSE TERAPÊUTICA",
                          "TIPO DE PRODUTO (STATUS DO PRODUTO)",
                          "REGIME DE PREÇO",
                          "PF Sem Impostos",
                          "PF 0%",
                          "PF 18%",
                          "PF 20,5%2"};
    if (government) {
        titles << "PMVG Sem Impostos"
               << "PMVG 0%"
               << "PMVG 18%"
               << "PMVG 20,5%";
    } else {
        titles << "PMC 0%"
               << "PMC 18%"
               << "PMC 18 %  ALC"
               << "PMC 20,5%"
               << "PMC 22 %  ALLC";
    }
    titles << "RESTRIÇÃO HOSPITALAR"
           << "CAP"
           << "CONFAZ 87"
           << "ICMS 0%"
           << "COMERCIALIZAÇÃO 2025"
           << "TARJA";

    ListaFixture f;
    const QList<Row> notes = {
        textRow({"LISTA DE PREÇOS DE MEDICAMENTOS"}),
        textRow({"PREÇOS FÁBRICA E MÁXIMOS DE VENDA AO GOVERNO E AO CONSUMIDOR"}),
        textRow({"Publicada em 09/11/2026 17h30min"}),
        textRow({"O asterisco (*) indica preço isento de ICMS (Convênio CONFAZ 87/02 ou ICMS 0%)."}),
    };
    switch (shape) {
    case Published::TwoSheets:
    case Published::Government:
        // The notes go to a sheet of their own, so the titles are the first row of the list's
        // sheet and headerRow becomes 0.
        f.sheetsBefore << Sheet{QStringLiteral("Cabeçalho"), notes};
        f.sheetName = government ? QStringLiteral("Lista PMVG") : QStringLiteral("Lista PMC");
        break;
    case Published::NotesAbove:
        f.rows = notes;
        // Replaces the note that carries the date: this shape says "Atualizada em" and gives no
        // time. With the four notes and the blank row, headerRow becomes 5.
        f.rows[2] = textRow({"Atualizada em 09/11/2026"});
        f.rows << Row();
        break;
    case Published::OpenData:
        // Legal text only: the edition comes from nowhere in the file.
        for (int i = 0; i < 41; ++i) {
            // The ';' inside the sentence makes writeCsv() quote it when that is the separator;
            // unquoted, it would split into several cells. The 41 paragraphs put the titles at
            // index 41, far below the top.
            f.rows << textRow({QStringLiteral("Art. %1. Os preços desta lista obedecem à Lei nº 10.742/2003; "
                                              "consulte as resoluções; vigentes.")
                                   .arg(i + 1)});
        }
        break;
    }
    f.headerRow = int(f.rows.size());
    f.rows << textRow(titles);

    const QString cnpj = QStringLiteral("44.444.444/0001-44");
    const QString lab = QStringLiteral("DELTA FARMACÊUTICA S.A.");
    const int pfAt = int(titles.indexOf("PF Sem Impostos"));
    // The offset counts the four PF titles. "PF Sem Impostos" is at index 13, so the first price
    // column is 17, and "PMC 18%", at 18, takes entry 18 - 17 = 1 of pmc. Adding or removing a PF
    // title means changing this number too.
    const int priceAt = pfAt + 4; // the first PMC (or PMVG) column
    // produto, apresentação, tarja, hospital-only, CONFAZ 87, sold in 2025, PF 18%, the five PMC cells
    struct Data
    {
        const char* produto;
        const char* apresentacao;
        const char* tarja;
        const char* hospitalar;
        // Written under both "CONFAZ 87" and "ICMS 0%".
        const char* confaz;
        const char* comercializado;
        // Goes only under "PF 18%"; the other PF columns hold a fixed value.
        const char* pf;
        // Needs all five entries, in the order of the PMC titles, because they are picked by
        // column position.
        QStringList pmc; // 0%, 18%, 18% ALC, 20,5%, 22% ALC
    };
    // Each product holds one way of writing prices: with the asterisk of exemption; with thousands
    // separators, next to a PF that has a decimal point; five different signs for no price at all;
    // blanks around the number; thousands without a separator; plain; and "N/D" in place of the
    // 18% price. The tarja texts vary along with them, down to a double blank inside one.
    const QList<Data> data = {
        {"ISENTOL",
         "500 MG COM CT BL AL PLAS X 20",
         "Tarja Vermelha(*)",
         "Não",
         "Sim",
         "Sim",
         "40,00*",
         {"50,12*", "54,23*", "54,23*", "55,01*", "56,00*"}},
        {"MILHAREX",
         "1 G PO LIOF INJ CT FA VD X 1",
         "Tarja  Vermelha",
         "Não",
         "Não",
         "Sim",
         "2504.84",
         {"3.010,00", "1.234,56", "1.200,00", "1.260,10", "1.280,99"}},
        {"HOSPITALIX",
         "10 MG/ML SOL INJ CT 5 AMP X 2 ML",
         "Tarja Vermelha sob restrição",
         "Sim",
         "Não",
         "Sim",
         "812,40",
         {"-", "—", "–", "--", "- (*)"}},
        {"PARADOX",
         "100 MG COM CT BL AL X 10",
         "Tarja Sem Tarja",
         "Não",
         "Não",
         "Não",
         "6,10",
         {"7,10", " 8,99 ", "8,50", "9,02", "9,30"}},
        {"INCOGNIL",
         "5 MG COM CT BL AL X 30",
         "- (*)",
         "Não",
         "Sim",
         "Sim",
         "6000,00*",
         {"7000,00*", "7663,54*", "7600,00*", "7700,00*", "7800,00*"}},
        {"LIVREX",
         "XPE CT FR X 100 ML",
         "Venda Livre",
         "Não",
         "Não",
         "Sim",
         "10,00",
         {"12,00", "13,45", "13,00", "13,80", "14,00"}},
        {"MORFEX",
         "10 MG COM CT BL AL X 30",
         "Tarja Preta",
         "Não",
         "Não",
         "Sim",
         "20,00",
         {"25,00", "N/D", "27,00", "28,00", "29,00"}},
        {"SEMTARJA",
         "2 MG COM CT BL AL X 10",
         "Sem informações de tarja (*)",
         "Não",
         "Não",
         "Sim",
         "3,00",
         {"4,00", "4,50", "4,40", "4,60", "4,70"}},
    };
    for (int i = 0; i < data.size(); ++i) {
        const Data& d = data.at(i);
        Row row;
        for (const QString& title : std::as_const(titles)) {
            QString text;
            // The cells written so far are as many as the titles passed, so this is the column of
            // the current title.
            const int at = int(row.size());
            if (title == "SUBSTÂNCIA") {
                // The open data's substance lists keep their ';' inside quotes.
                text = QStringLiteral("SUBSTÂNCIA %1;CLORIDRATO DE %1").arg(QLatin1String(d.produto));
            } else if (title == "CNPJ") {
                text = cnpj;
            } else if (title == "LABORATÓRIO") {
                text = lab;
            } else if (title.startsWith("CÓDIGO GGREM")) {
                // Compared by its beginning because the title ends in a blank.
                text = QStringLiteral("5%1").arg(100 + i, 14, 10, QLatin1Char('0'));
            } else if (title == "REGISTRO") {
                text = QStringLiteral("1%1").arg(200 + i, 12, 10, QLatin1Char('0'));
            } else if (title == "EAN 1") {
                // The prefix and nine padded digits make the twelve that the check digit is
                // computed from.
                text = QStringLiteral("789%1").arg(3000 + i, 9, 10, QLatin1Char('0'));
                // The check digit.
                int sum = 0;
                // The EAN-13 rule: weights 1 and 3 alternate from the left. For the first product,
                // "789000003000" sums to 7 + 24 + 9 + 3 = 43.
                for (int k = 0; k < 12; ++k) {
                    sum += (text.at(k).unicode() - '0') * (k % 2 == 0 ? 1 : 3);
                }
                // The digit brings the sum up to a multiple of ten: 43 needs 7, so the code is
                // "7890000030007". The outer remainder turns 10 into 0 when the sum already is
                // such a multiple.
                text += QString::number((10 - sum % 10) % 10);
            } else if (title == "EAN 2" || title == "EAN 3") {
                text = QStringLiteral("-");
            } else if (title == "PRODUTO") {
                text = QString::fromUtf8(d.produto);
            } else if (title == "APRESENTAÇÃO") {
                text = QString::fromUtf8(d.apresentacao);
            } else if (title == "CLASSE TERAPÊUTICA") {
                text = QStringLiteral("N02B0 - ANALGÉSICOS NÃO NARCÓTICOS");
            } else if (title == "TIPO DE PRODUTO (STATUS DO PRODUTO)") {
                text = QStringLiteral("Similar");
            } else if (title == "REGIME DE PREÇO") {
                text = QStringLiteral("Regulado");
            } else if (title == "PF 18%") {
                // Must be tested before the "PF" prefix below, which this title also matches.
                text = QString::fromUtf8(d.pf);
            } else if (title.startsWith("PF")) {
                // No product has this as its own price, so a reader that takes the wrong PF column
                // gives itself away.
                text = QStringLiteral("1,00");
            } else if (at >= priceAt && at < priceAt + 5) {
                text = government ? QStringLiteral("2,00") : d.pmc.at(at - priceAt);
            } else if (title == "RESTRIÇÃO HOSPITALAR") {
                text = QString::fromUtf8(d.hospitalar);
            } else if (title == "CONFAZ 87" || title == "ICMS 0%") {
                text = QString::fromUtf8(d.confaz);
            } else if (title == "COMERCIALIZAÇÃO 2025") {
                text = QString::fromUtf8(d.comercializado);
            } else if (title == "TARJA") {
                text = QString::fromUtf8(d.tarja);
            } else {
                text = QStringLiteral("Não");
            }
            // Every cell is text, prices included, so the writers keep each spelling exactly, even
            // the decimal point of "2504.84".
            row << Cell{text, false};
        }
        f.rows << row;
    }
    f.rows << Row() << textRow({"Fonte: CMED."});
    return f;
}

// Removes the first column with exactly this title, from the title row down; the notes above stay
// as they are. Without such a title nothing changes.
void ListaFixture::removeColumn(const QString& title)
{
    const Row& header = rows.at(headerRow);
    for (int c = 0; c < header.size(); ++c) {
        if (header.at(c).text == title) {
            for (int r = headerRow; r < rows.size(); ++r) {
                // Blank rows and the footer are shorter than the title row and may not reach this
                // column. Removing the first column does take the footer's only cell.
                if (c < rows[r].size()) {
                    rows[r].removeAt(c);
                }
            }
            // The title row has just lost a cell, so going on with the same index would skip one.
            return;
        }
    }
}

// Writes all the sheets, those before and after the list included, to path. With inlineStrings the
// texts stand in the sheets themselves instead of the shared table, which is where replaceInXlsx()
// can find them.
QString ListaFixture::writeXlsx(const QString& path, bool inlineStrings) const
{
    lxw_workbook_options options = {};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE; // that mode writes inline strings
    lxw_workbook* book = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    if (!book) {
        return QStringLiteral("libxlsxwriter cannot create %1").arg(path);
    }
    QList<Sheet> sheets = sheetsBefore;
    sheets << Sheet{sheetName, rows};
    sheets << sheetsAfter;
    for (const Sheet& s : std::as_const(sheets)) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, s.name.toUtf8().constData());
        // Rows must go top to bottom: in the constant_memory mode a row can no longer be written
        // to once a later one has begun.
        for (int r = 0; r < s.rows.size(); ++r) {
            for (int c = 0; c < s.rows[r].size(); ++c) {
                const Cell& cell = s.rows[r][c];
                if (cell.text.isEmpty()) {
                    // An empty text leaves no cell in the file. The rows after a blank one still
                    // keep their numbers, because r counts it.
                    continue;
                }
                if (cell.number) {
                    worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.text.toDouble(), nullptr);
                } else {
                    worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.text.toUtf8().constData(), nullptr);
                }
            }
        }
    }
    // Writes the file and frees the workbook, so book must not be used after this.
    const lxw_error error = workbook_close(book);
    return error == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(error));
}

// Replaces every occurrence of a piece of raw XML in the sheets of an .xlsx file, to make contents
// that the library would not write. The search is over the UTF-8 bytes of the entries under
// xl/worksheets/ only, so from has to be spelled as in the XML, and a text kept in the shared
// strings is not found. Finding nothing is an error, and the file then stays as it was.
QString ListaFixture::replaceInXlsx(const QString& path, const QString& from, const QString& to)
{
    // The other entries of the zip are copied with their contents unchanged. The result is built
    // beside the file and moved over it only at the end, after the check that something was
    // replaced.
    static const char* const script = R"py(
import shutil, sys, zipfile
path, old, new = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
with zipfile.ZipFile(path) as src, zipfile.ZipFile(path + ".new", "w", zipfile.ZIP_DEFLATED) as dst:
    found = False
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename.startswith("xl/worksheets/") and old in data:
            data = data.replace(old, new)
            found = True
        dst.writestr(item, data)
if not found:
    sys.exit("not found: " + sys.argv[2])
shutil.move(path + ".new", path)
)py";
    QProcess python;
    // The script reports a failure on standard error; merged, it reaches the returned message
    // through readAll().
    python.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go to the process as a list, with no shell between, so blanks and quotes in
    // them need no escaping. After -c, path is sys.argv[1].
    python.start(QStringLiteral(DEBIAN_PYTHON3), {QStringLiteral("-c"), QString::fromUtf8(script), path, from, to});
    // The wait also fails when Python cannot start or takes more than two minutes. The exit code
    // means something only after a normal exit, so that is tested first.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        return QStringLiteral("rewriting %1 failed: %2").arg(path, QString::fromUtf8(python.readAll()));
    }
    return QString();
}

// Writes the sheets as .xls through Python's xlwt, handing them over as a JSON file.
// extraSheetFirst puts a sheet of notes before all the others.
QString ListaFixture::writeXls(const QString& path, bool extraSheetFirst) const
{
    QJsonArray sheets;
    auto sheetOf = [](const QString& name, const QList<Row>& rows) {
        QJsonArray table;
        for (const Row& row : rows) {
            QJsonArray cells;
            for (const Cell& cell : row) {
                // JSON keeps the difference between numbers and texts, so xlwt writes number cells
                // as numbers. An empty text is skipped by the script, as in writeXlsx().
                cells.append(cell.number ? QJsonValue(cell.text.toDouble()) : QJsonValue(cell.text));
            }
            table.append(cells);
        }
        return QJsonObject{{"name", name}, {"rows", table}};
    };
    if (extraSheetFirst) {
        // The second row names two real columns, so a reader that settles for a few known titles
        // would take this sheet for the list.
        sheets.append(sheetOf(QStringLiteral("Notas"), {textRow({"Leia as notas da lista antes de usá-la."}),
                                                        textRow({"PRODUTO", "APRESENTAÇÃO"})}));
    }
    for (const Sheet& sheet : sheetsBefore) {
        sheets.append(sheetOf(sheet.name, sheet.rows));
    }
    // Unlike writeXlsx(), this does not keep the name "Planilha1", so the same fixture can have a
    // different sheet name in each format.
    sheets.append(sheetOf(sheetName == QLatin1String("Planilha1") ? QStringLiteral("Lista") : sheetName, rows));
    for (const Sheet& sheet : sheetsAfter) {
        sheets.append(sheetOf(sheet.name, sheet.rows));
    }
    QTemporaryFile json;
    if (!json.open()) {
        return QStringLiteral("cannot write a temporary file");
    }
    json.write(QJsonDocument(sheets).toJson(QJsonDocument::Compact));
    // Python opens the file by name, so the contents must have left Qt's buffer before it starts.
    // The object must also live until Python ends, because its destructor deletes the file.
    json.flush();

    static const char* const script = R"py(
import json, sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
for sheet in json.load(open(sys.argv[1], encoding="utf-8")):
    ws = book.add_sheet(sheet["name"])
    for r, row in enumerate(sheet["rows"]):
        for c, value in enumerate(row):
            if value != "":
                ws.write(r, c, value)
book.save(sys.argv[2])
)py";
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral(DEBIAN_PYTHON3),
                 {QStringLiteral("-c"), QString::fromUtf8(script), json.fileName(), path});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        return QStringLiteral("python3-xlwt failed: ") + QString::fromUtf8(python.readAll());
    }
    return QString();
}

// Writes only the rows of the list itself: CSV has no sheets, so sheetsBefore and sheetsAfter are
// left out.
QString ListaFixture::writeCsv(const QString& path, Encoding encoding, QChar separator) const
{
    QString text;
    for (const Row& row : rows) {
        QStringList cells;
        for (const Cell& cell : row) {
            QString t = cell.text;
            // With ';' as separator "66.25" becomes "66,25". With ',' the point stays, since a
            // decimal comma would make every price a quoted cell.
            if (cell.number && separator == QLatin1Char(';')) {
                t.replace(QLatin1Char('.'), QLatin1Char(',')); // as a Brazilian spreadsheet program saves it
            }
            // Substances joined by ';' need the quotes, and so does the current title "TIPO DE
            // PRODUTO", whose line break would otherwise end the row. Quotes inside a text are
            // doubled.
            if (t.contains(separator) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n'))) {
                t = QLatin1Char('"') + t.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
            }
            cells << t;
        }
        // Spreadsheet programs pad every line to the width of the sheet.
        while (cells.size() < rows.at(headerRow).size()) {
            // A blank row under the 23 titles of withHeader() thus becomes a line of 22
            // separators, not an empty line.
            cells << QString();
        }
        text += cells.join(separator) + QStringLiteral("\r\n");
    }
    QByteArray bytes;
    if (encoding == Encoding::Windows1252) {
        for (const QChar c : text) {
            // Up to U+00FF the byte is the code point itself, which suits the accented letters: Ç
            // is 0xC7. The dash "—" in the PMC prices of published() lies above that, so such a
            // list gives this error, before the file is opened.
            if (c.unicode() > 0xFF) {
                return QStringLiteral("character U+%1 has no Windows-1252 byte in this writer").arg(c.unicode(), 4, 16);
            }
            bytes += char(c.unicode());
        }
    } else {
        bytes = (encoding == Encoding::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return QStringLiteral("cannot write %1").arg(path);
    }
    return QString();
}
