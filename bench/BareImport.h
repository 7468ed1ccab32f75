#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

/// The import's engine floor: the client library alone builds a database like the importer's (page size,
/// character set, default collation, the contract's tables and indexes made before the rows) and inserts
/// the rows of an imported database, table by table in the importer's order, each through one prepared
/// statement in one transaction without undo log; then the indexes' statistics, the commit and the file
/// written to disk.
class BareImport
{
public:
    /// Reads every table of the database at imported, rows in their stored order (untimed).
    explicit BareImport(const QString& imported);

    /// Builds path from the rows read; returns the seconds it took.
    double build(const QString& path) const;

    qint64 rows() const;

private:
    struct Table
    {
        QByteArray name;
        QByteArray insert;
        std::vector<unsigned char> meta; // the rows' message layout: type, subtype, length, scale, charset
        unsigned length = 0;             // bytes of one message
        std::vector<unsigned char> data; // the messages one after the other
        qint64 count = 0;
    };
    std::vector<Table> m_tables;
};
