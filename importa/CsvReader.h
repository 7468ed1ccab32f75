#pragma once

#include "SheetReader.h"

#include <QString>

/// A text file of separated values as spreadsheet programs save it: UTF-8 (with or without a byte-order
/// mark) or Windows-1252, fields in double quotes when they hold a separator, a quote or a line break.
/// The separator is ';' or ','; the file is offered as two sheets, read with each of them, so that the
/// caller keeps the one in which it finds its header.
class CsvReader : public SheetReader
{
public:
    explicit CsvReader(const QString& path);

    int sheetCount() const override { return 2; }
    QString sheetName(int index) const override;
    void selectSheet(int index) override;
    bool next(SheetRow& row) override;
    bool keepsEmptyCells() const override { return true; }
    int progress() const override;

    /// The longest row (its characters, line breaks inside quotes included) and the longest field read: far
    /// above any real list's, and what keeps a damaged file from growing one row without end.
    static constexpr qsizetype kMaxRow = 64 * 1024;
    static constexpr qsizetype kMaxCell = 32 * 1024;

    /// "UTF-8" or "Windows-1252": how the bytes were read.
    QString encoding() const { return m_encoding; }

private:
    QString m_text;
    QString m_encoding;
    QChar m_separator = QLatin1Char(';');
    qsizetype m_pos = 0;
    int m_line = 1;
};
