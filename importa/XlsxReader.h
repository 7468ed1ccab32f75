#pragma once

#include "SheetReader.h"

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamReader>
#include <vector>

struct zip;
struct zip_file;

/// An Office Open XML workbook (.xlsx): the zip is read with libzip, the workbook, its relations and the
/// shared strings at once, a sheet as a stream so that a large list never sits whole in memory.
class XlsxReader : public SheetReader
{
public:
    explicit XlsxReader(const QString& path);
    ~XlsxReader() override;

    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    int sheetCount() const override { return int(m_sheets.size()); }
    QString sheetName(int index) const override { return m_sheets.at(size_t(index)).name; }
    void selectSheet(int index) override;
    bool next(SheetRow& row) override;
    int progress() const override;

private:
    QByteArray readEntry(const QString& name, bool required) const;
    void readWorkbook();
    void readSharedStrings();
    void closeSheet() noexcept;
    // Next token of the sheet, feeding the parser from the zip as it asks for more.
    QXmlStreamReader::TokenType nextToken();
    [[noreturn]] void damaged(const QString& detail) const;

    struct Sheet
    {
        QString name;
        QString entry; // path inside the zip
    };

    QString m_path;
    zip* m_zip = nullptr;
    std::vector<Sheet> m_sheets;
    QStringList m_shared;

    zip_file* m_file = nullptr;
    QXmlStreamReader m_xml;
    qint64 m_entrySize = 0;
    qint64 m_entryRead = 0;
    bool m_entryDone = false;
    int m_lastRow = 0;
};
