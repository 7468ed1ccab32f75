#pragma once

#include "SheetReader.h"

#include <array>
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
};

/// The price list inside a sheet: finds the header row (the first row that holds every needed column
/// name, in any of their known spellings, with or without accents) and turns the rows below it into
/// records. Every other column (prices, taxes, ...) is ignored.
class PriceList
{
public:
    enum Column { Substancia, Cnpj, Laboratorio, Produto, Apresentacao, Classe, Tipo, Ean1, Ean2, Ean3, ColumnCount };

    explicit PriceList(SheetReader& reader);

    /// Looks for the header in each sheet in turn and stays on the first sheet that has it. Without one,
    /// raises ImportError naming the needed columns that the closest row lacks.
    void findHeader();
    int headerRow() const { return m_headerRow; }
    QString sheetName() const { return m_sheetName; }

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
    SheetRow m_row;
};
