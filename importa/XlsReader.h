#pragma once

#include "SheetReader.h"

#include <QStringList>

/// A legacy Excel workbook (.xls, BIFF in a compound document), read with libfreexl.
class XlsReader : public SheetReader
{
public:
    explicit XlsReader(const QString& path);
    ~XlsReader() override;

    XlsReader(const XlsReader&) = delete;
    XlsReader& operator=(const XlsReader&) = delete;

    int sheetCount() const override { return m_names.size(); }
    QString sheetName(int index) const override { return m_names.at(index); }
    void selectSheet(int index) override;
    bool next(SheetRow& row) override;
    int progress() const override { return m_rows ? int(qint64(m_row) * 1000 / m_rows) : 0; }

private:
    const void* m_handle = nullptr;
    QStringList m_names;
    unsigned m_rows = 0;
    unsigned short m_columns = 0;
    unsigned m_row = 0;
};
