// A screen reader's client for the benchmark: on the accessibility bus of the session it runs in, it asks the
// registry for every event, as a screen reader does, then walks the tree of every application over and over
// until it is ended: each object's name, role and state, and its children, as a client that reads the whole
// tree asks for them. A child list longer than a hundred (a grid's cells) is read once whole, then only its
// first thirty names.
//
//   zelquimo-bench-reader        (ended by a signal; reports its walks on the standard error)

#include <csignal>
#include <cstdio>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

struct Ref
{
    QString service;
    QDBusObjectPath path;
};
using Refs = QList<Ref>;

} // namespace

Q_DECLARE_METATYPE(Ref)
Q_DECLARE_METATYPE(Refs)

namespace {

QDBusArgument& operator<<(QDBusArgument& a, const Ref& r)
{
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Ref& r)
{
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}

volatile std::sig_atomic_t ended = 0;

class Reader
{
public:
    explicit Reader(const QDBusConnection& bus) : m_bus(bus) {}

    QDBusMessage call(const Ref& r, const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(r.service, r.path.path(), interface, method);
        m.setArguments(args);
        ++m_calls;
        return m_bus.call(m, QDBus::Block, 10000);
    }

    Refs children(const Ref& r)
    {
        const QDBusMessage reply = call(r, kAccessible, QStringLiteral("GetChildren"));
        Refs out;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            reply.arguments().constFirst().value<QDBusArgument>() >> out;
        }
        return out;
    }

    void name(const Ref& r)
    {
        call(r, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {kAccessible, QStringLiteral("Name")});
    }

    void walk(const Ref& r, int depth)
    {
        if (ended || depth > 20 || r.path.path().isEmpty()) {
            return;
        }
        name(r);
        call(r, kAccessible, QStringLiteral("GetRole"));
        call(r, kAccessible, QStringLiteral("GetState"));
        const Refs kids = children(r);
        if (kids.size() > 100) {
            m_cells += kids.size();
            for (qsizetype i = 0; i < 30; ++i) {
                name(kids[i]);
            }
            return;
        }
        for (const Ref& c : kids) {
            walk(c, depth + 1);
        }
    }

    void registerEvents()
    {
        const Ref registry{QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath("/org/a11y/atspi/registry")};
        for (const char* event : {"object:", "window:", "focus:"}) {
            const QDBusMessage reply =
                call(registry, QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                     {QString::fromLatin1(event), QStringList(), QString()});
            if (reply.type() == QDBusMessage::ErrorMessage) {
                // The registry's older form takes the event alone.
                call(registry, QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                     {QString::fromLatin1(event)});
            }
        }
    }

    qint64 m_calls = 0;
    qint64 m_cells = 0;

private:
    const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
    QDBusConnection m_bus;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { ended = 1; });
    qDBusRegisterMetaType<Ref>();
    qDBusRegisterMetaType<Refs>();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    const QString address = reply.arguments().value(0).toString();
    const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    Reader reader(bus);
    reader.registerEvents();
    const Ref root{QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath("/org/a11y/atspi/accessible/root")};
    qint64 walks = 0;
    while (!ended) {
        const Refs applications = reader.children(root);
        for (const Ref& a : applications) {
            reader.walk(a, 0);
        }
        ++walks;
        if (applications.isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20); // until the program is up
        }
    }
    std::fprintf(stderr, "reader: %lld walks, %lld calls, %lld cells listed\n", walks, reader.m_calls, reader.m_cells);
    return 0;
}
