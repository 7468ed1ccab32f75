#include "BlockCursor.h"
#include "Database.h"
#include "FbApi.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <cstring>
#include <ibase.h>
#include <optional>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Firebird;

// A cursor's rows as the engine gives them, in blocks of a few rows, on the connection's thread. Each call a
// caller waits for is counted: a block is one, and so is closing a cursor that has not met its end.

namespace {

struct CountingWaiter : CallWaiter
{
    int waits = 0;
    void wait(PendingCall& call) override
    {
        ++waits;
        call.waitFinished(-1);
    }
};

// One connection, its transaction, and a statement compiled on them whose first column is an INTEGER.
class Statement
{
public:
    Statement(const QString& path, const QString& sql) : m_transaction(m_db, {"read_committed", "rec_version", "read"})
    {
        m_db.setDatabaseName(path);
        m_db.setWaiter(m_waiter);
        m_transaction.startIfNeeded();
        const QByteArray text = sql.toUtf8();
        m_db.run([&] {
            fb::Status status;
            m_statement = m_db.attachment()->prepare(&status, m_transaction.handle(), unsigned(text.size()),
                                                     text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            m_output = m_statement->getOutputMetadata(&status);
            m_length = m_output->getMessageLength(&status);
            m_offset = m_output->getOffset(&status, 0);
            m_integer = (m_output->getType(&status, 0) & ~1u) == SQL_LONG;
        });
    }
    ~Statement()
    {
        m_db.run([this] {
            fb::Status status;
            m_statement->free(&status);
        });
        m_output->release();
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Database& db() { return m_db; }
    CountingWaiter& waiter() { return *m_waiter; }
    bool firstColumnInteger() const { return m_integer; }
    unsigned messageLength() const { return m_length; }
    std::function<IResultSet*()> opener()
    {
        return [this] {
            fb::Status status;
            return m_statement->openCursor(&status, m_transaction.handle(), nullptr, nullptr, m_output, 0);
        };
    }
    qint32 id(const void* row) const
    {
        qint32 value = 0;
        std::memcpy(&value, static_cast<const char*>(row) + m_offset, sizeof value);
        return value;
    }
    /// The ids of the rows in memory, handed out.
    QList<int> take(BlockCursor& cursor) const
    {
        QList<int> ids;
        while (cursor.hasRows()) {
            ids << id(cursor.nextRow());
        }
        return ids;
    }

private:
    Database m_db;
    Transaction m_transaction;
    const std::shared_ptr<CountingWaiter> m_waiter = std::make_shared<CountingWaiter>();
    IStatement* m_statement = nullptr;
    IMessageMetadata* m_output = nullptr;
    unsigned m_length = 0;
    unsigned m_offset = 0;
    bool m_integer = false;
};

QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id) {
        ids << id;
    }
    return ids;
}

} // namespace

class TestBlockCursor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void testBlocks_data();
    void testBlocks();
    void testClosedWhenItGoes_data();
    void testClosedWhenItGoes();
    void testErrorAfterTheRows_data();
    void testErrorAfterTheRows();
    void testBackgroundRead_data();
    void testBackgroundRead();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestBlockCursor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("cursor.fdb"));
    const QString error = TestDatabase::create(
        m_path, TestDatabase::numberedRows(QStringLiteral("muitos"), 2500, QStringLiteral("N"), 5), false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Every block but the last is full; the end is met by the call that asks for a row past the last, so a list
// that fills its last block exactly costs one more call, which finds no rows.
void TestBlockCursor::testBlocks_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("blockRows");
    QTest::addColumn<QList<int>>("blocks"); // rows in each block read, the first with the open

    QTest::newRow("no rows") << 0 << 4 << QList<int>{0};
    QTest::newRow("fewer than a block") << 3 << 4 << QList<int>{3};
    QTest::newRow("exactly one block") << 4 << 4 << QList<int>{4, 0};
    QTest::newRow("one past a block") << 5 << 4 << QList<int>{4, 1};
    QTest::newRow("exactly two blocks") << 8 << 4 << QList<int>{4, 4, 0};
    QTest::newRow("two and a half blocks") << 10 << 4 << QList<int>{4, 4, 2};
    QTest::newRow("blocks of one row") << 3 << 1 << QList<int>{1, 1, 1, 0};
}

void TestBlockCursor::testBlocks()
{
    QFETCH(int, rows);
    QFETCH(int, blockRows);
    QFETCH(QList<int>, blocks);

    Statement st(m_path, QStringLiteral("select id from muitos where id <= %1 order by id").arg(rows));
    QVERIFY(st.firstColumnInteger());
    st.waiter().waits = 0;
    {
        BlockCursor cursor(st.db(), st.opener(), st.messageLength(), blockRows);
        QList<int> ids;
        QList<int> read;
        for (;;) {
            const QList<int> block = st.take(cursor);
            read << int(block.size());
            ids << block;
            QVERIFY(!cursor.hasRows());
            QVERIFY(!cursor.nextRow());
            if (cursor.atEnd()) {
                break;
            }
            QVERIFY2(read.size() < blocks.size(), "the end did not come");
            cursor.readBlock();
        }
        QCOMPARE(read, blocks);
        QCOMPARE(ids, range(1, rows));
        QCOMPARE(st.waiter().waits, int(blocks.size()));
        // At its end a cursor asks nothing more of the connection.
        cursor.readBlock();
        QVERIFY(!cursor.nextRow());
        QCOMPARE(st.waiter().waits, int(blocks.size()));
    }
    // The call that met the end closed the engine's cursor: going costs nothing.
    QCOMPARE(st.waiter().waits, int(blocks.size()));
}

void TestBlockCursor::testClosedWhenItGoes_data()
{
    QTest::addColumn<bool>("dropped"); // the connection was found gone
    QTest::addColumn<int>("goingCalls");

    QTest::newRow("before the end") << false << 1;
    QTest::newRow("dropped") << true << 0;
}

// A cursor that goes before its end closes the engine's cursor in one call: the statement opens again at once. A
// dropped one says nothing to the server.
void TestBlockCursor::testClosedWhenItGoes()
{
    QFETCH(bool, dropped);
    QFETCH(int, goingCalls);

    Statement st(m_path, QStringLiteral("select id from muitos order by id"));
    {
        BlockCursor cursor(st.db(), st.opener(), st.messageLength(), 4);
        QCOMPARE(st.take(cursor), range(1, 4));
        QVERIFY(!cursor.atEnd());
        st.waiter().waits = 0;
        if (dropped) {
            cursor.drop();
            QVERIFY(cursor.atEnd());
            cursor.readBlock();
            QVERIFY(!cursor.nextRow());
        }
    }
    QCOMPARE(st.waiter().waits, goingCalls);
    if (!dropped) {
        BlockCursor again(st.db(), st.opener(), st.messageLength(), 4);
        QCOMPARE(st.take(again), range(1, 4));
    }
}

void TestBlockCursor::testErrorAfterTheRows_data()
{
    QTest::addColumn<int>("failing"); // the row whose read fails
    QTest::addColumn<QList<int>>("before");

    QTest::newRow("first row") << 1 << QList<int>{};
    QTest::newRow("inside the first block") << 3 << range(1, 2);
    QTest::newRow("first row of the second block") << 5 << range(1, 4);
    QTest::newRow("inside the second block") << 7 << range(1, 6);
}

// The rows that arrived before a failing row are all handed out, then the error, once; the engine's cursor is
// still open, and the cursor closes it as it goes.
void TestBlockCursor::testErrorAfterTheRows()
{
    QFETCH(int, failing);
    QFETCH(QList<int>, before);

    Statement st(m_path,
                 QStringLiteral("select id, 10 / (id - %1) as q from muitos where id <= 10 order by id").arg(failing));
    st.waiter().waits = 0;
    {
        std::optional<BlockCursor> cursor;
        try {
            cursor.emplace(st.db(), st.opener(), st.messageLength(), 4);
        } catch (const FbException& e) {
            QFAIL(qPrintable(fb::toDatabaseError(e.getStatus()).message()));
        }
        QList<int> ids;
        bool failed = false;
        while (!failed) {
            try {
                const void* row = cursor->nextRow();
                if (row) {
                    ids << st.id(row);
                } else {
                    QVERIFY2(!cursor->atEnd(), "the rows ended without the error");
                    cursor->readBlock();
                }
            } catch (const FbException& e) {
                QVERIFY(fb::hasCode(e.getStatus(), isc_arith_except));
                failed = true;
            }
        }
        QCOMPARE(ids, before);
        const int waits = st.waiter().waits;
        QCOMPARE(waits, failing <= 4 ? 1 : 2);
        // Handed out once: asked again without a new read, the cursor has no rows and no error.
        QVERIFY(!cursor->nextRow());
        QVERIFY(!cursor->atEnd());
        QCOMPARE(st.waiter().waits, waits);
        cursor.reset();
        QCOMPARE(st.waiter().waits, waits + 1);
    }
}

void TestBlockCursor::testBackgroundRead_data()
{
    QTest::addColumn<int>("blockRows");
    QTest::addColumn<bool>("arrived"); // taken back once done has run, else at once

    // A block of 250 rows comes in three steps (100, 100, 50).
    QTest::newRow("block of steps, arrived") << 250 << true;
    QTest::newRow("block of steps, taken back at once") << 250 << false;
    QTest::newRow("block of one step, arrived") << 40 << true;
    QTest::newRow("block of one step, taken back at once") << 40 << false;
}

// The next block read on the connection's thread: done comes once it has all arrived, and the rows are then in
// memory without a call of the caller's. Taken back at any moment, the rows read so far are in memory and the
// caller reads on from there: the list comes whole, in order, once each.
void TestBlockCursor::testBackgroundRead()
{
    QFETCH(int, blockRows);
    QFETCH(bool, arrived);

    Statement st(m_path, QStringLiteral("select id from muitos where id <= 600 order by id"));
    QObject context;
    BlockCursor cursor(st.db(), st.opener(), st.messageLength(), blockRows);
    int done = 0;
    // The rows in memory come first.
    QVERIFY(!cursor.readBlockInBackground(&context, [&done] { ++done; }));
    QList<int> ids = st.take(cursor);
    QCOMPARE(ids, range(1, blockRows));

    QVERIFY(cursor.readBlockInBackground(&context, [&done] { ++done; }));
    QVERIFY(cursor.readingInBackground());
    // One block on its way at a time.
    QVERIFY(!cursor.readBlockInBackground(&context, [] {}));
    if (arrived) {
        while (done == 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // done is posted just before the call counts as ended: taking it back may wait that moment, once.
        st.waiter().waits = 0;
        cursor.takeBack();
        QVERIFY2(st.waiter().waits <= 1, qPrintable(QString::number(st.waiter().waits)));
        QVERIFY(!cursor.readingInBackground());
        const QList<int> block = st.take(cursor);
        QCOMPARE(block, range(blockRows + 1, 2 * blockRows));
        ids << block;
    } else {
        cursor.takeBack();
        QVERIFY(!cursor.readingInBackground());
        ids << st.take(cursor);
    }
    while (!cursor.atEnd()) {
        cursor.readBlock();
        ids << st.take(cursor);
    }
    QCOMPARE(ids, range(1, 600));
    QCoreApplication::processEvents();
    if (arrived) {
        QCOMPARE(done, 1);
    } else {
        QVERIFY(done <= 1); // a read withdrawn never ends; one stopped ends once
    }
    // Nothing left to read: no read goes to the background.
    QVERIFY(!cursor.readBlockInBackground(&context, [] {}));
}

QTEST_GUILESS_MAIN(TestBlockCursor)
#include "TestBlockCursor.moc"
