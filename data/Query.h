#pragma once

#include "BlockCursor.h"
#include "RowBuffer.h"

#include <functional>
#include <memory>
#include <optional>
#include <QObject>
#include <QStringList>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class IStatement;
} // namespace Firebird

class Database;
class Transaction;

/// A read-only query with a replaceable text, named integer and text parameters and a client-side buffer of the
/// rows fetched so far. Rows arrive from the server in blocks as the current row, a locate or a view
/// reaches them; the current row moves both ways over what was fetched.
class Query : public QObject
{
    Q_OBJECT

public:
    /// Rows fetched from the server per round.
    static constexpr int kBufferChunks = 1000;

    Query(Database& database, Transaction& transaction, QObject* parent = nullptr);
    ~Query() override;

    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The text. Every change closes the query and reads the parameter names again; a parameter that keeps its
    // name keeps its value. The compiled statement stays until another text is compiled: a text set back to
    // it (a window's clearSql and addSql of the same lines) finds it compiled, and its parameters with the
    // values they had in it, unless the text before gave them others.
    QStringList sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    void clearSql();
    void addSql(const QString& line);
    QStringList paramNames() const;

    /// Compiles the text unless it is compiled already; connects and starts the transaction if needed.
    void prepare();
    /// Whether the current text is compiled.
    bool isPrepared() const;
    /// How many times the text was compiled on the server.
    quint64 compileCount() const { return m_compileCount; }
    /// The engine's plan for the compiled text ("PLAN ..."), compiling it first if needed.
    QString plan();

    /// Runs the text with the current parameter values; does nothing when open.
    void open();
    /// Drops the rows; the statement stays compiled. Never throws.
    void close() noexcept;
    /// Runs the text again with the current parameter values (opens it when closed). The rows are replaced in
    /// one step: beforeClose, then afterOpen, with no empty query shown between; afterClose only when the run
    /// fails, the query then closed.
    void reopen();
    bool isActive() const { return m_active; }
    /// True when there is no current row: closed, or no rows.
    bool isEmpty() const { return m_current < 0; }

    /// ParamByName(name).AsInteger := value; the name is matched without regard to case.
    void setParamInt(const QString& name, qint32 value);
    /// A text parameter, where the engine takes the parameter as text (its words are never part of the SQL
    /// text). A text the connection's code page cannot carry, or longer than the engine's room, is an error.
    void setParamText(const QString& name, const QString& value);

    int currentRow() const { return m_current; }
    /// Makes row current, fetching up to it; false (and no move) when the list is shorter.
    bool moveTo(int row);
    bool next();
    bool prior();
    void first();
    void last();

    /// Rows held in the buffer.
    int fetchedRowCount() const { return m_rows.rowCount(); }
    bool allFetched() const { return !m_cursor; }
    /// Fetches one more block; returns whether rows arrived.
    bool fetchMore();
    /// With it on, once an open has returned the rest of the rows come in the background, a block at a time
    /// behind the user's calls, each appended (rowsFetched) when it arrives; a fetch that needs rows not yet
    /// there takes the cursor back and reads them itself. Turning it off stops the load.
    void setBackgroundLoad(bool on);
    /// A block is on its way in the background.
    bool loadingInBackground() const { return m_cursor && m_cursor->readingInBackground(); }
    /// While rowsFetched tells of a block the background load brought, not of rows a fetch of the user's needed.
    bool appendingInBackground() const { return m_appendingInBackground; }

    // Field access on the current row; a NULL or no current row gives "" and 0.
    // A name the open query lacks is an error.
    QString fieldText(const QString& name) const;
    qint32 fieldInt(const QString& name) const;
    int fieldIndex(const QString& name) const { return m_rows.indexOf(name); }
    int fieldCount() const { return m_rows.columnCount(); }
    QString fieldName(int column) const { return m_rows.columnName(column); }
    /// A buffered cell as text, for views.
    QString text(int row, int column) const { return m_rows.text(row, column); }
    /// Bytes the buffered rows take, for measuring.
    size_t bufferBytes() const { return m_rows.heapBytes(); }

    /// Makes current the first row whose field begins with the key, both right-trimmed and compared without
    /// regard to case or accents. An empty key matches nothing; when nothing matches the current row stays.
    bool locate(const QString& field, const QString& key);
    /// Makes current the first row whose field holds code (an integer equal to it, or a text of its digits),
    /// fetching no further than that row. False, and no move, when no row has it or the query is not open.
    bool locateCode(const QString& field, qint32 code);

    /// Called by the connection before it detaches: the compiled statement dies with it.
    void connectionClosing() noexcept;
    /// Called by the connection when it found the server gone: the rows stay, the cursor and the compiled
    /// statement are dropped without a word to the server.
    void connectionLost() noexcept;
    /// Called by the connection as it goes: a query that outlives it (one a window or an object made later
    /// owns) is closed already and touches nothing of it when it goes itself.
    void connectionGone() noexcept;

signals:
    void afterOpen();
    void beforeClose();
    void afterClose();
    /// The current row changed (or an open returned rows).
    void afterScroll();
    /// Rows first..last were appended to the buffer.
    void rowsFetched(int first, int last);
    /// The background load found the end of the rows: every row is in the buffer.
    void backgroundLoadEnded();

protected:
    bool event(QEvent* event) override;

private:
    void textChanged();
    /// Compiles if needed (which starts the transaction) and runs the text: the cursor and the first block. On
    /// failure the query is closed.
    void run();
    void announceOpen();
    /// Closed, without a word to the listeners.
    void dropRows() noexcept;
    void compile(QStringList& names, std::vector<RowBuffer::Kind>& kinds);
    void unprepare() noexcept;
    void closeCursor() noexcept;
    /// Appends the rows of one block, reading it first when the one in memory is used up.
    int fetchBlock();
    /// Appends the rows of the block in memory.
    int appendBlock();
    /// Appends the rows the cursor holds in memory; returns how many.
    int appendRowsInMemory();
    /// Closes the cursor once every row has come from the engine.
    void closeIfAtEnd() noexcept;
    void scheduleBackgroundRead();
    void readNextInBackground();
    void backgroundBlockArrived(quint64 id);
    void appendRow(const unsigned char* message);
    void setCurrent(int row);
    /// Makes current the first row that find (rows from `from` on, or -1) gives, over the rows held and then
    /// each block fetched until one matches.
    bool locateRow(const std::function<int(int from)>& find);
    int requireField(const QString& name) const;
    std::vector<qint64> inputMessage() const;

    Database& m_database;
    Transaction& m_transaction;
    QStringList m_sql;
    QByteArray m_engineText; // the text as prepared: positional parameters, reserved words quoted
    bool m_engineTextEncoded = true;

    struct Param
    {
        QString name;
        std::optional<qint32> value;
        std::optional<QByteArray> text; // as Windows-1252, when set as a text
    };
    std::vector<Param> m_params;       // one per distinct name
    std::vector<int> m_paramPositions; // index into m_params for each "?" of the engine text

    Firebird::IStatement* m_statement = nullptr;
    QByteArray m_statementText;           // the engine text m_statement was compiled from
    std::vector<Param> m_statementParams; // the parameters as they were when the text last left m_statement's
    Firebird::IMessageMetadata* m_inputMetadata = nullptr;
    Firebird::IMessageMetadata* m_outputMetadata = nullptr;
    struct OutputField
    {
        unsigned type;
        unsigned offset;
        unsigned nullOffset;
        unsigned length;
    };
    std::vector<OutputField> m_outputFields;
    unsigned m_messageLength = 0;
    quint64 m_compileCount = 0;

    std::unique_ptr<BlockCursor> m_cursor;
    RowBuffer m_rows;
    bool m_active = false;
    bool m_connectionGone = false;
    int m_current = -1;
    bool m_backgroundLoad = false;
    bool m_backgroundPosted = false;
    quint64 m_backgroundRead = 0; // the background read whose arrival counts
    bool m_appendingInBackground = false;
};
