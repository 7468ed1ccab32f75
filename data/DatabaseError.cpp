/*
 * Sorts an engine error into one class of fault and words it in Portuguese for message boxes and
 * the log. kind() takes a class set with setKind() first, else tests the error's codes in a fixed
 * order, helped by the system's error number and the message text. sentence() maps that class to
 * its text, and an empty sentence is the sign of an unknown class: userMessage() then gives a
 * general sentence and details() hands out the engine's own message. The remaining methods read
 * the stored message, code and number directly, without going through the class.
 */
#include "DatabaseError.h"

#include <cerrno>
#include <ibase.h>
#include <QRegularExpression>

namespace {

// Whether the engine's text names the folder or a file in it.
bool namesFolder(const QString& message, QString folder)
{
    // "/tmp/firebird/" and "/tmp/firebird" must compare alike; a lone "/" is kept.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    // An empty text is found at every position, so the loop below would accept the first slash,
    // quote or blank in the message.
    if (folder.isEmpty()) {
        return false;
    }
    // The name must end where the folder does: "/tmp/firebird/x" names "/tmp/firebird", but
    // "/tmp/firebird2" does not.
    static const QRegularExpression ends(QStringLiteral("[/\"\\s]"));
    // A longer name that merely starts like the folder may come first, so the search goes on one
    // character further instead of giving up.
    for (qsizetype at = message.indexOf(folder); at >= 0; at = message.indexOf(folder, at + 1)) {
        const qsizetype after = at + folder.size();
        if (after == message.size() || ends.match(message.mid(after, 1)).hasMatch()) {
            return true;
        }
    }
    return false;
}

} // namespace

// kind() looks only in the list of codes, so a lone code is put into it. With code 0 and no list
// it stays empty, and the class is Other unless setKind() is called.
DatabaseError::DatabaseError(const QString& message, long code, const QString& sqlState, const QList<long>& codes,
                             int osError)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code), m_sqlState(sqlState),
      m_codes(codes.isEmpty() && code != 0 ? QList<long>{code} : codes), m_osError(osError)
{
}

// The first test that fits wins, so the order of the tests ranks the classes: a specific cause has
// to stand before the general codes that can accompany it.
DatabaseError::Kind DatabaseError::kind() const
{
    if (m_kindSet) {
        return m_kind;
    }
    // The whole list is searched, because the code that tells the cause need not be the first one.
    const auto has = [this](long c) { return m_codes.contains(c); };
    if (has(isc_cancelled)) {
        return Kind::Cancelled;
    }
    if (has(isc_login)) {
        return Kind::LoginRefused;
    }
    if (has(isc_no_priv)) {
        return Kind::PermissionRefused;
    }
    if (has(isc_dsql_relation_err) || has(isc_dsql_field_err) || has(isc_dsql_procedure_err)) {
        return Kind::StructureMissing;
    }
    if (has(isc_bug_check) || has(isc_db_corrupt) || has(isc_badpage)) {
        return Kind::Damaged;
    }
    if (has(isc_wrong_ods) || has(isc_badodsver)) {
        return Kind::OtherVersion;
    }
    if (has(isc_bad_db_format)) {
        return Kind::NotADatabase;
    }
    // The lock folder's files are named in the error: the folder, not the database, is the cause.
    if ((has(isc_lock_dir_access) || has(isc_io_error) || has(isc_sys_request) || has(isc_io_open_err) ||
         has(isc_io_access_err)) &&
        namesFolder(m_message, lockFolder())) {
        // This test precedes the one for a file in use because both accept isc_lock_dir_access:
        // with the lock folder in the text the error ends here, without it the file counts as in
        // use.
        return Kind::LockFolder;
    }
    // The embedded engine meets a file that a server (or another embedded process) holds.
    if (has(isc_lock_dir_access) || has(isc_lock_timeout) ||
        ((has(isc_io_error) || has(isc_sys_request)) &&
         (m_osError == EAGAIN || m_osError == EWOULDBLOCK || m_message.contains(QLatin1String("\"lock\" operation")) ||
          m_message.contains(QLatin1String("already opened"))))) {
        // Decided before the file errors below: an isc_io_error with EAGAIN would otherwise fall
        // through all their causes and come out as NotADatabase.
        return Kind::InUse;
    }
    if (has(isc_io_error) || has(isc_io_open_err) || has(isc_io_access_err)) {
        if (m_osError == ENAMETOOLONG || m_message.contains(QLatin1String("File name too long"))) {
            return Kind::PathTooLong;
        }
        // A server sends the system's text, not its number.
        if (m_osError == ENOENT || m_osError == ENOTDIR ||
            m_message.contains(QLatin1String("No such file or directory"))) {
            return Kind::FileNotFound;
        }
        if (m_osError == EACCES || m_osError == EPERM || m_osError == EROFS ||
            m_message.contains(QLatin1String("Permission denied"))) {
            return Kind::NoFilePermission;
        }
        // What remains is an input/output error whose number and text match none of the causes
        // above.
        return Kind::NotADatabase;
    }
    // Stands before the general network codes further down, so an error that carries
    // isc_network_error together with isc_net_read_err counts as a lost connection, not as an
    // unreachable server.
    if (has(isc_net_read_err) || has(isc_net_write_err) || has(isc_lost_db_connection) || has(isc_conn_lost) ||
        has(isc_att_shutdown) || has(isc_shutdown)) {
        return Kind::ConnectionLost;
    }
    // Also ahead of isc_network_error, which would hide the failed lookup behind the broader
    // class.
    if (has(isc_net_lookup_err)) {
        return Kind::NameLookup;
    }
    // The client's answer when the peer on the port did not answer in the protocol: most often nothing at all
    // within the connect time limit. The connection tells another service apart by the timing (setKind).
    if (has(isc_connect_reject)) {
        return Kind::Timeout;
    }
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_net_connect_listen_err) || has(isc_unavailable)) {
        return Kind::ServerUnreachable;
    }
    return Kind::Other;
}

QString DatabaseError::sentence(Kind kind)
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // class without a sentence. Other leaves the switch and gives the empty text that
    // userMessage() and details() test for.
    switch (kind) {
    case Kind::ConnectionLost:
        return QStringLiteral("A conexão com o banco de dados foi perdida e a ação não foi concluída; a lista na "
                              "tela pode estar incompleta. O programa conecta de novo na próxima ação.");
    case Kind::ServerUnreachable:
        return QStringLiteral("O servidor do banco de dados não pode ser alcançado. Verifique se ele está ligado "
                              "e acessível pela rede.");
    case Kind::NameLookup:
        return QStringLiteral("O nome do servidor do banco de dados não pôde ser resolvido. Verifique o nome e o "
                              "servidor de nomes (DNS) da rede.");
    case Kind::ForeignService:
        return QStringLiteral("No endereço do servidor responde outro serviço, não um servidor Firebird. Verifique "
                              "o endereço e a porta.");
    case Kind::Timeout:
        return QStringLiteral("O servidor do banco de dados não respondeu a tempo.");
    case Kind::Cancelled:
        return QStringLiteral("A operação foi cancelada.");
    case Kind::FileNotFound:
        return QStringLiteral("O arquivo do banco de dados não foi encontrado.");
    case Kind::NoFilePermission:
        return QStringLiteral("Sem permissão para abrir o arquivo do banco de dados.");
    case Kind::PathTooLong:
        return QStringLiteral("O caminho do arquivo do banco de dados é longo demais para o sistema.");
    case Kind::OtherVersion:
        return QStringLiteral("O banco de dados é de uma versão do Firebird que este computador não lê.");
    case Kind::NotADatabase:
        return QStringLiteral("O arquivo não é um banco de dados válido ou está danificado.");
    case Kind::Damaged:
        return QStringLiteral("O banco de dados está danificado.");
    case Kind::StructureMissing:
        return QStringLiteral("O banco de dados não tem uma tabela, coluna ou procedimento que o programa usa.");
    case Kind::PermissionRefused:
        return QStringLiteral("O banco de dados recusou a leitura: o usuário não tem permissão.");
    case Kind::LoginRefused:
        return QStringLiteral("O servidor recusou o usuário ou a senha.");
    case Kind::InUse:
        return QStringLiteral("O banco de dados está em uso por outro programa.");
    case Kind::LockFolder:
        return QStringLiteral("O Firebird não pode usar a sua pasta de travas para abrir o banco de dados.");
    case Kind::Other:
        break;
    }
    return QString();
}

QString DatabaseError::userMessage() const
{
    const QString first = sentence(kind());
    return first.isEmpty() ? QStringLiteral("O banco de dados informou um erro.") : first;
}

QString DatabaseError::details() const
{
    return sentence(kind()).isEmpty() ? m_message : QString();
}

std::pair<int, int> DatabaseError::onDiskVersions() const
{
    // Only the major numbers are captured, but the minor ones must be present: "found 13.0,
    // support 12.0" gives 13 and 12.
    static const QRegularExpression versions(QStringLiteral("found (\\d+)\\.\\d+, support (\\d+)\\.\\d+"));
    const QRegularExpressionMatch match = versions.match(m_message);
    return match.hasMatch() ? std::make_pair(match.captured(1).toInt(), match.captured(2).toInt())
                            : std::make_pair(0, 0);
}

QString DatabaseError::lockFolder()
{
    // Read anew at each call, so that kind() compares with the folder that prepareEmbeddedEngine()
    // may have put into the variable. A variable set to nothing counts as unset.
    const QString folder = qEnvironmentVariable("FIREBIRD_LOCK");
    return folder.isEmpty() ? QStringLiteral("/tmp/firebird") : folder;
}

QString DatabaseError::systemCause() const
{
    const struct
    {
        int number;
        const char* text;
        const char* cause;
    } causes[] = {
        {EACCES, "Permission denied", "sem permissão"},
        {EPERM, "Operation not permitted", "sem permissão"},
        {EROFS, "Read-only file system", "o disco é somente leitura"},
        {ENOSPC, "No space left on device", "o disco está cheio"},
        {ENOTDIR, "Not a directory", "não é uma pasta"},
        {ENOENT, "No such file or directory", "não existe"},
    };
    // Number or text is enough, and the first row that fits wins, even when a later row matches
    // the number.
    for (const auto& c : causes) {
        if (m_osError == c.number || m_message.contains(QLatin1String(c.text))) {
            return QString::fromUtf8(c.cause);
        }
    }
    return QString();
}

QString DatabaseError::logLine() const
{
    // SQLSTATE 00000 means success and would tell nothing, so it is left out. Line breaks become "
    // / " to keep the entry on one line: code 0 with the message "a", line break, "b" gives "erro
    // 0: a / b".
    QString line = QStringLiteral("erro %1").arg(m_code);
    if (!m_sqlState.isEmpty() && m_sqlState != QLatin1String("00000")) {
        line += QStringLiteral(" (SQLSTATE %1)").arg(m_sqlState);
    }
    return line + QStringLiteral(": ") + QString(m_message).replace(QLatin1Char('\n'), QLatin1String(" / "));
}
