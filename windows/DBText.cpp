#include "DBText.h"

#include "Query.h"

DBText::DBText(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void DBText::setDataField(Query& query, const QString& field)
{
    if (m_query) {
        disconnect(m_query, nullptr, this, nullptr);
    }
    m_query = &query;
    m_field = field;
    connect(m_query, &Query::afterOpen, this, &DBText::refresh);
    connect(m_query, &Query::afterScroll, this, &DBText::refresh);
    connect(m_query, &Query::afterClose, this, &DBText::refresh);
    refresh();
}

void DBText::refresh()
{
    // Reached from the query's signals, so it must not throw: a field the query lacks shows blank, as a
    // grid column does.
    QString value;
    if (m_query && !m_query->isEmpty()) {
        const int column = m_query->fieldIndex(m_field);
        if (column >= 0) {
            value = m_query->text(m_query->currentRow(), column);
        }
    }
    setText(value);
}
