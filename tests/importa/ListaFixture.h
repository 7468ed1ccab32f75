#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// A price list laid out as the regulator publishes it: lines of notes, the header row, one row per
/// presentation with the needed columns among prices and taxes, and notes below. Written as .xlsx, .xls
/// or .csv for the importer's tests and benchmark.
class ListaFixture
{
public:
    struct Cell
    {
        QString text;
        bool number = false;
    };
    using Row = QList<Cell>;

    /// Spellings of the header that editions have used.
    enum class Header {
        Current,    // SUBSTÂNCIA, TIPO DE PRODUTO (STATUS DO PRODUTO), a line break inside a title
        Older,      // PRINCÍPIO ATIVO, TIPO DE PRODUTO
        Unaccented, // SUBSTANCIA, LABORATORIO, APRESENTACAO, CLASSE TERAPEUTICA
    };

    /// The small list the tests check in detail.
    static ListaFixture sample(Header header = Header::Current);
    /// rows presentations of about rows / 3 products, for the benchmark.
    static ListaFixture large(int rows);

    /// The shapes in which the regulator really publishes the list.
    enum class Published {
        TwoSheets,  // .xlsx: a sheet "Cabeçalho" of notes, the header on the first row of "Lista PMC"
        NotesAbove, // one sheet, the notes above the header
        OpenData,   // the open-data .csv: 41 lines of legal text above the header, no notes of a date
        Government, // the government's list (PF and PMVG, no PMC), in two sheets
    };
    /// A list with the published quirks: prices as text (a comma, thousands separators, a decimal point,
    /// blanks around), the asterisk of ICMS-exempt prices, every placeholder, hospital-only rows without a
    /// PMC, a row not sold in 2025, the class spellings of real editions, REGISTRO and CÓDIGO GGREM.
    static ListaFixture published(Published shape);

    struct Sheet
    {
        QString name;
        QList<Row> rows;
    };
    QList<Row> rows;
    int headerRow = 0; // index in rows
    QString sheetName = QStringLiteral("Planilha1");
    QList<Sheet> sheetsBefore; // written before the list's sheet
    QList<Sheet> sheetsAfter;  // and after it

    /// Drops the column whose header text is title (as written).
    void removeColumn(const QString& title);
    /// A data row, as written, in the order of kFields; the optional last fields (class, hospital flag,
    /// PMC 18 %) get a usual value when not given.
    void appendData(const QStringList& fields);

    enum class Encoding { Utf8, Utf8Bom, Windows1252 };

    /// Each returns an empty text on success, else what went wrong.
    QString writeXlsx(const QString& path, bool inlineStrings = false) const;
    /// Replaces a text in the sheets of a written .xlsx, as another writer would have put it
    /// ("<v>7896016807442</v>" -> "<v>7.896016807442E12</v>").
    static QString replaceInXlsx(const QString& path, const QString& from, const QString& to);
    /// extraSheetFirst: a sheet of notes before the list's sheet.
    QString writeXls(const QString& path, bool extraSheetFirst = false) const;
    QString writeCsv(const QString& path, Encoding encoding, QChar separator = QLatin1Char(';')) const;

    /// The columns of a data row as appendData() takes them.
    static const QStringList kFields;
};
