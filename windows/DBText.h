#pragma once

#include <QLabel>

class Query;

/// A label bound to a field of a query: it shows that field of the current row as text, and goes blank
/// while the query is closed or has no rows. It follows the query on open, scroll and close.
class DBText : public QLabel
{
    Q_OBJECT

public:
    explicit DBText(QWidget* parent = nullptr);

    void setDataField(Query& query, const QString& field);
    Query* query() const { return m_query; }
    QString dataField() const { return m_field; }

private:
    void refresh();

    Query* m_query = nullptr;
    QString m_field;
};
