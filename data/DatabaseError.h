#pragma once

#include <QList>
#include <QString>
#include <stdexcept>
#include <utility>

/// The one error type of the data layer: the engine's message with its error code and SQLSTATE.
/// Errors raised by the layer itself (an unknown field, a closed query) carry code 0.
class DatabaseError : public std::runtime_error
{
public:
    /// The class of fault, as the user is told about it.
    enum class Kind {
        Other,
        ConnectionLost,    ///< the server or the network went away during work
        ServerUnreachable, ///< no server answered when connecting
        NameLookup,        ///< the server's name could not be looked up (unknown, or no answer in time)
        ForeignService,    ///< something that is not a Firebird server answered on the port
        Timeout,           ///< the server did not answer in time
        Cancelled,         ///< the user cancelled the running call
        FileNotFound,
        NoFilePermission, ///< the operating system refused the database file
        PathTooLong,      ///< the operating system refused the file's name as too long
        OtherVersion,     ///< a database of an on-disk version that this engine does not read
        NotADatabase,     ///< not a database, or one that is damaged
        Damaged,          ///< the engine found damage while working
        StructureMissing, ///< a table, column or procedure that the program reads is missing
        PermissionRefused,
        LoginRefused,
        InUse,      ///< another program holds the database file
        LockFolder, ///< the embedded engine cannot make or open its lock files in its lock folder
    };

    explicit DatabaseError(const QString& message, long code = 0, const QString& sqlState = QString(),
                           const QList<long>& codes = {}, int osError = 0);

    QString message() const { return m_message; }
    /// The engine's error code (the first gds code of the status vector), 0 for the layer's own errors.
    long code() const { return m_code; }
    QString sqlState() const { return m_sqlState; }
    /// Every gds code of the status vector, in order.
    QList<long> codes() const { return m_codes; }
    /// The operating system's error number that the engine reported, 0 when none.
    int osError() const { return m_osError; }

    Kind kind() const;
    /// Sets the class where the codes alone cannot tell it (the caller knows more, such as the timing).
    void setKind(Kind kind)
    {
        m_kind = kind;
        m_kindSet = true;
    }
    /// What a message box says, in Portuguese: the sentence of the class of fault, or for a fault of no known
    /// class a general one, the engine's own text then going under "Detalhes" (details()). The engine's text
    /// is always in the log.
    QString userMessage() const;
    /// The engine's message for a box's "Detalhes", when no sentence of a known class says more; else empty.
    QString details() const;
    /// The sentence alone; empty for faults of no known class.
    static QString sentence(Kind kind);
    /// The on-disk structure versions named by a version mismatch ("found 13.0, support 12.0"): found and
    /// supported major versions, or 0 and 0 when the message names none.
    std::pair<int, int> onDiskVersions() const;
    /// The embedded engine's lock folder: FIREBIRD_LOCK, else the engine's own default.
    static QString lockFolder();
    /// The operating system's cause named by the error, in Portuguese ("sem permissão", "não é uma pasta"…);
    /// empty when it names none that is known.
    QString systemCause() const;
    /// One line for the log: code, SQLSTATE, class and the engine's message.
    QString logLine() const;

private:
    QString m_message;
    long m_code;
    QString m_sqlState;
    QList<long> m_codes;
    int m_osError;
    Kind m_kind = Kind::Other;
    bool m_kindSet = false;
};
