#include "XlsReader.h"

#include "ImportError.h"

#include <freexl.h>

namespace {

[[noreturn]] void damaged(int code)
{
    throw ImportError(
        QStringLiteral("o arquivo .xls está corrompido ou incompleto (código %1 da libfreexl)").arg(code));
}

} // namespace

XlsReader::XlsReader(const QString& path)
{
    const int result = freexl_open(path.toLocal8Bit().constData(), &m_handle);
    if (result != FREEXL_OK) {
        freexl_close(m_handle);
        m_handle = nullptr;
        damaged(result);
    }
    unsigned count = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
        freexl_close(m_handle);
        throw ImportError(QStringLiteral("a planilha .xls não tem nenhuma folha de dados"));
    }
    for (unsigned i = 0; i < count; ++i) {
        const char* name = nullptr;
        freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name);
        m_names << (name ? QString::fromUtf8(name) : QString());
    }
}

XlsReader::~XlsReader()
{
    freexl_close(m_handle);
}

void XlsReader::selectSheet(int index)
{
    int result = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
    if (result == FREEXL_OK) {
        result = freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns);
    }
    if (result != FREEXL_OK) {
        damaged(result);
    }
    m_row = 0;
}

bool XlsReader::next(SheetRow& row)
{
    while (m_row < m_rows) {
        const unsigned current = m_row++;
        row.number = int(current) + 1;
        row.cells.clear();
        row.terminated = true;
        int filled = 0;
        for (unsigned short column = 0; column < m_columns; ++column) {
            FreeXL_CellValue cell;
            const int result = freexl_get_cell_value(m_handle, current, column, &cell);
            if (result != FREEXL_OK) {
                damaged(result);
            }
            QString text;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(cell.value.text_value);
                break;
            default:
                break;
            }
            if (!text.isEmpty()) {
                while (row.cells.size() < column) {
                    row.cells << QString();
                }
                row.cells << text;
                ++filled;
            }
        }
        if (filled > 0) {
            return true;
        }
    }
    return false;
}
