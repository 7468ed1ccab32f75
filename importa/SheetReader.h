#pragma once

#include <memory>
#include <QString>
#include <QStringList>

/// One row of a sheet as the user's spreadsheet program numbers it (from 1), its cells as text from the
/// first column on. Numbers come as their shortest decimal text, whole numbers without a decimal point.
struct SheetRow
{
    int number = 0;
    QStringList cells;
    /// False only for a text file's last row when the file ends inside it (no line break after it).
    bool terminated = true;
};

/// Reads the rows of a spreadsheet file, one sheet at a time. Damaged input raises ImportError.
class SheetReader
{
public:
    virtual ~SheetReader() = default;

    virtual int sheetCount() const = 0;
    virtual QString sheetName(int index) const = 0;
    /// Starts reading sheet index from its first row.
    virtual void selectSheet(int index) = 0;
    /// The next row of the selected sheet; false at its end. Rows without any cell may be left out.
    virtual bool next(SheetRow& row) = 0;
    /// True when every row holds its cells up to the last separator (a text file); spreadsheets leave
    /// trailing empty cells out.
    virtual bool keepsEmptyCells() const { return false; }
    /// How far the reader is into the file, 0..1000, for a progress line.
    virtual int progress() const { return 0; }

    /// Opens path by its content: a zip is read as .xlsx, a compound document as .xls, anything else as
    /// a text file of separated values.
    static std::unique_ptr<SheetReader> open(const QString& path);

    /// Whole numbers (up to 15 digits) as integers, others with up to 15 significant digits.
    static QString numberText(double value);
};
