#pragma once

#include "SheetReader.h"

#include <array>
#include <optional>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

/// One data row of the price list: the needed columns, blanks collapsed. The EAN fields are as written.
struct ListRecord
{
    int row = 0;
    QString substancia;
    QString cnpj;
    QString laboratorio;
    QString produto;
    QString apresentacao;
    QString classe;
    QString tipo;
    QStringList eans; // EAN 1, EAN 2, EAN 3 (or the one EAN column of older editions)
    QString tarja;
    QString restricaoHospitalar; // "Sim", "Não", as written
    QString registro;            // REGISTRO, as written
    QString ggrem;               // CÓDIGO GGREM, as written
    QString comercializacao;     // COMERCIALIZAÇÃO <year>: "Sim", "Não", as written
    QStringList pmcs;            // one cell per PriceList::rates() entry, as written
    QStringList pfs;             // one cell per PriceList::factoryRates() entry, as written
};

/// A PMC column of the list: the ICMS rate as written ("17,5"), in hundredths, and whether it is the
/// free-trade-area variant ("ALC").
struct PmcRate
{
    QString text;
    int hundredths = 0;
    bool alc = false;
};

/// The price list inside a sheet: finds the header row (the first row that holds every needed column
/// name, in any of their known spellings, with or without accents) and turns the rows below it into
/// records. Every other column (prices, taxes, ...) is ignored.
class PriceList
{
public:
    enum Column {
        Substancia,
        Cnpj,
        Laboratorio,
        Produto,
        Apresentacao,
        Classe,
        Tipo,
        Ean1,
        Ean2,
        Ean3,
        Tarja,
        Restricao,
        Registro,
        Ggrem,
        Comercializacao,
        ColumnCount
    };

    explicit PriceList(SheetReader& reader);

    /// Looks for the header in each sheet in turn and stays on the first sheet that has it. Without one,
    /// raises ImportError naming the needed columns that the closest row lacks.
    void findHeader();
    int headerRow() const { return m_headerRow; }
    QString sheetName() const { return m_sheetName; }
    /// The PMC columns found in the header, in the order of ListRecord::pmcs.
    const QList<PmcRate>& rates() const { return m_rates; }
    /// The factory-price (PF) columns with a rate, in the order of ListRecord::pfs.
    const QList<PmcRate>& factoryRates() const { return m_factoryRates; }
    /// The year that the COMERCIALIZAÇÃO column names, 0 without one.
    int salesYear() const { return m_salesYear; }
    /// Header titles that begin with "PMC" but name no rate in a known way; their values are not read.
    const QStringList& unknownRateColumns() const { return m_unknownRates; }
    /// The edition's date from the notes ("Atualizada em ...", else the publication date), above the header
    /// or on a sheet of their own; null when they give none.
    QDate edition() const { return m_edition; }

    /// A PMC column title, folded ("PMC 17,5 % ALC", "PMC 22 % ALLC"): the rate it names, or nothing when it
    /// is not one. prefix "PF" reads the factory-price columns alike ("PF 20,5%2": a footnote digit).
    static std::optional<PmcRate> parseRate(const QString& foldedTitle, const QString& prefix = QStringLiteral("PMC"));
    /// The date that notes give for the edition, or a null date.
    static QDate editionFrom(const QStringList& notes);
    /// The date in a file name as the regulator names its downloads ("lista_pmc_20261109_111901662.xlsx"),
    /// or a null date.
    static QDate editionFromFileName(const QString& fileName);

    /// The next row below the header that holds any needed cell. A row that cannot be read as a record
    /// (too few cells, characters that are not text) comes back with skipReason set; a file that ends in
    /// the middle of a row raises ImportError.
    bool next(ListRecord& record, QString& skipReason);

    /// The name of a column as the error messages give it.
    static QString columnTitle(Column column);

private:
    SheetReader& m_reader;
    std::array<int, ColumnCount> m_index{};
    int m_headerRow = 0;
    int m_headerWidth = 0;
    int m_lastNeeded = 0;
    QString m_sheetName;
    QList<PmcRate> m_rates;
    QList<int> m_rateIndex; // the column of each rate
    QList<PmcRate> m_factoryRates;
    QList<int> m_factoryIndex;
    int m_salesYear = 0;
    QStringList m_unknownRates;
    QDate m_edition;
    SheetRow m_row;

    /// Refuses a header without PMC columns that has the government's or only factory prices.
    static void checkConsumerPrices(const QStringList& foldedTitles);
    /// Looks for the edition's date in the sheets after the one with the header (their notes alone),
    /// then selects that sheet again and reads up to its header.
    void editionFromLaterSheets(int headerSheet);
};
