#include "DataModule.h"

#include "BoundedFile.h"
#include "DatabaseError.h"
#include "EmbeddedEngine.h"
#include "IniFile.h"
#include "Paths.h"
#include "SkinData.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

TDM* DM = nullptr;
QWidget* FormConsulta = nullptr;

// A bare file name: DataModuleCreate hands it to settingsFile with the installation folder to get
// the path it reads.
const QString TDM::kConfigFile = QStringLiteral("Zelquimo.INI");
// The login is installation data, kept out of the program: section "Conexao", keys "Usuario" and "Senha".
const QString TDM::kLoginFile = QStringLiteral("ZelquimoLogin.INI");

namespace {

// A path too long to show whole: its beginning and its end.
QString shortened(const QString& path)
{
    // A path of 120 characters stays whole; one of 121 becomes 60 + 1 + 40 = 101 characters, so
    // the cut text is always shorter than the limit.
    return path.size() <= 120 ? path : path.left(60) + QStringLiteral("…") + path.right(40);
}

// For a local file the engine could not open: the first name on its way that is a file, not a folder, or the first
// folder this user may not enter, as "the cause: the path"; empty when none is.
QString folderOnTheWay(const QString& file, bool missing)
{
    QStringList folders;
    for (QString folder = QFileInfo(file).absolutePath(); !folder.isEmpty();) {
        folders.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo info(folder);
        if (missing && !info.exists()) {
            break; // the file's own sentence says it: the file is not there
        }
        if (missing && !info.isDir()) {
            return QStringLiteral("Não é uma pasta: %1").arg(folder);
        }
        if (!missing && ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), X_OK, AT_EACCESS) != 0 &&
            errno == EACCES) {
            return QStringLiteral("Sem permissão para entrar na pasta: %1").arg(folder);
        }
    }
    return QString();
}

// Why the configured database did not open, in the words a clerk can act on, naming the file or the server
// as the file system names it.
QString openFailureReason(const DatabaseError& error, const QString& name, int timeout, const QString& loginPath,
                          bool loginMissing)
{
    const QString server = databaseServer(name);
    const QString where = server.isEmpty() ? name : server;
    const bool local = server.isEmpty() && !name.contains(QLatin1String("://"));
    const DatabaseError::Kind kind = error.kind();
    // After the engine, the client also tries a server on this machine for a local file: that one's network
    // fault is not why the file did not open. What the lock folder or the file's folders say is.
    if (local && (kind == DatabaseError::Kind::NameLookup || kind == DatabaseError::Kind::ServerUnreachable ||
                  kind == DatabaseError::Kind::ForeignService || kind == DatabaseError::Kind::Timeout ||
                  kind == DatabaseError::Kind::ConnectionLost)) {
        const QString lock = lockFolderProblem();
        const QString folder = folderOnTheWay(name, !QFileInfo::exists(name));
        return !lock.isEmpty()     ? lock
               : !folder.isEmpty() ? folder
                                   : QStringLiteral("Não foi possível abrir o banco de dados: %1").arg(name);
    }
    switch (kind) {
    case DatabaseError::Kind::FileNotFound: {
        const QString folder = local ? folderOnTheWay(name, true) : QString();
        return folder.isEmpty() ? QStringLiteral("Arquivo não encontrado: %1").arg(name) : folder;
    }
    case DatabaseError::Kind::NoFilePermission: {
        const QString folder = local ? folderOnTheWay(name, false) : QString();
        if (!folder.isEmpty()) {
            return folder;
        }
        return error.systemCause() == QLatin1String("o disco é somente leitura")
                   ? QStringLiteral("O disco do arquivo é somente leitura: %1").arg(name)
                   : QStringLiteral("Sem permissão para abrir o arquivo: %1").arg(name);
    }
    case DatabaseError::Kind::LockFolder: {
        if (!local) {
            break; // the server's own folder, on its machine: its text is in the log
        }
        const QString problem = lockFolderProblem();
        if (!problem.isEmpty()) {
            return problem;
        }
        const QString cause = error.systemCause();
        return QStringLiteral("A pasta de travas do banco de dados não pode ser usada%1: %2")
            .arg(cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(cause), DatabaseError::lockFolder());
    }
    case DatabaseError::Kind::PathTooLong:
        return QStringLiteral("O caminho do arquivo é longo demais (%1 caracteres): %2")
            .arg(name.size())
            .arg(shortened(name));
    case DatabaseError::Kind::OtherVersion: {
        const auto [found, supported] = error.onDiskVersions();
        if (found == 0 || found == supported) {
            return QStringLiteral("O banco de dados é de uma versão do Firebird que este computador não lê: %1")
                .arg(name);
        }
        return QStringLiteral(
                   "O banco de dados é de uma versão %1 do Firebird (estrutura %2; este computador lê a %3): %4")
            .arg(found > supported ? QStringLiteral("mais nova") : QStringLiteral("mais antiga"))
            .arg(found)
            .arg(supported)
            .arg(name);
    }
    case DatabaseError::Kind::NotADatabase:
    case DatabaseError::Kind::Damaged:
        return QStringLiteral("O arquivo não é um banco de dados ou está danificado: %1").arg(name);
    case DatabaseError::Kind::NameLookup:
        return QStringLiteral("O nome do servidor não pôde ser resolvido: %1").arg(Database::serverName(name).host);
    case DatabaseError::Kind::ForeignService:
        return QStringLiteral("No endereço responde outro serviço, não um servidor Firebird: %1").arg(where);
    case DatabaseError::Kind::ServerUnreachable:
    case DatabaseError::Kind::ConnectionLost:
        return QStringLiteral("O servidor não pode ser alcançado: %1").arg(where);
    case DatabaseError::Kind::Timeout:
        return QStringLiteral("O servidor não respondeu em %1 segundos: %2").arg(timeout).arg(where);
    case DatabaseError::Kind::LoginRefused:
        return loginMissing
                   ? QStringLiteral("Arquivo de login não encontrado (%1); o servidor pede usuário e senha: %2")
                         .arg(loginPath, where)
                   : QStringLiteral("O servidor recusou o usuário ou a senha de %1: %2").arg(loginPath, where);
    case DatabaseError::Kind::InUse:
        return QStringLiteral("O banco de dados está em uso por outro programa: %1").arg(name);
    case DatabaseError::Kind::PermissionRefused:
        return loginMissing ? QStringLiteral("Arquivo de login não encontrado (%1); o usuário do sistema não tem "
                                             "permissão de leitura: %2")
                                  .arg(loginPath, name)
                            : QStringLiteral("O usuário de %1 não tem permissão de leitura: %2").arg(loginPath, name);
    case DatabaseError::Kind::Cancelled:
        return QStringLiteral("A abertura do banco de dados foi cancelada: %1").arg(name);
    case DatabaseError::Kind::StructureMissing:
    case DatabaseError::Kind::Other:
        break;
    }
    return QStringLiteral("Não foi possível abrir o banco de dados: %1").arg(name);
}

// Seconds from the configuration, from 1 to 600; an empty value gives the default, and so does an invalid one,
// for which warning gets a sentence that names it with the value used.
int connectTimeout(const QString& value, const QString& configPath, QString& warning)
{
    if (value.trimmed().isEmpty()) {
        return Database::kDefaultConnectTimeout;
    }
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    if (ok && seconds >= 1 && seconds <= 600) {
        return seconds;
    }
    warning = QStringLiteral("TempoConexao inválido em %1: \"%2\" (de 1 a 600 segundos); usado: %3 segundos.")
                  .arg(configPath, value)
                  .arg(Database::kDefaultConnectTimeout);
    return Database::kDefaultConnectTimeout;
}

// Why Caminho cannot name a file, before anything is opened with it: a NUL, which would cut the name short, or a
// name longer than the system takes. Empty when it can.
QString invalidPath(const QString& name)
{
    if (name.contains(QChar(0))) {
        return QStringLiteral("O caminho do arquivo é inválido (tem um caractere nulo): %1")
            .arg(shortened(QString(name).replace(QChar(0), QStringLiteral("\\0"))));
    }
    if (QFile::encodeName(name).size() >= PATH_MAX) {
        return QStringLiteral("O caminho do arquivo é longo demais (%1 caracteres): %2")
            .arg(name.size())
            .arg(shortened(name));
    }
    return QString();
}

} // namespace

// The queries receive references to Conexao and Transacao1, so those two must stay declared before
// them in the class: members are built in declaration order and destroyed in reverse. With
// "nowait", a lock conflict is reported at once instead of blocking the caller.
TDM::TDM(QObject* parent)
    : QObject(parent),
      Transacao1(Conexao, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                           // The program never writes: a read-only transaction also lets a shared server
                           // collect garbage while a workstation stays open for hours.
                           QStringLiteral("read")}),
      qrProdutos(Conexao, Transacao1), qrDetalhesProd(Conexao, Transacao1), qrApresentacao(Conexao, Transacao1),
      qrLaboratorios(Conexao, Transacao1), qrPrincipioAtivo(Conexao, Transacao1), qrPatologias(Conexao, Transacao1),
      qrClassTera(Conexao, Transacao1), qrSubClassTera(Conexao, Transacao1), qrSimilares(Conexao, Transacao1),
      Precos(Conexao, Transacao1)
{
    Conexao.setObjectName(QStringLiteral("Conexao"));
    Transacao1.setObjectName(QStringLiteral("Transacao1"));
    // A starting value only: DataModuleCreate sets the configured name before it opens the
    // connection.
    Conexao.setDatabaseName(databaseName(QStringLiteral("C:\\Programas\\Dosavia\\Skins")));

    const struct
    {
        // A reference, so that the loop below sets up the module's own queries and not copies.
        Query& query;
        const char* name;
        QStringList lines;
    } catalogue[] = {
        {qrProdutos, "qrProdutos", {sqlProdutosCabecalho() + sqlProdutosOrdem()}},
        {qrDetalhesProd, "qrDetalhesProd", {QStringLiteral("Select * From detalhes_produto(:pCodProduto);")}},
        {qrApresentacao,
         "qrApresentacao",
         {QStringLiteral("Select apr_codigo_dosavia, apr_descricao From Apresentacao"),
          QStringLiteral("Where (apr_codigo_pro = :pCodProduto) Order By apr_descricao")}},
        {qrLaboratorios,
         "qrLaboratorios",
         {QStringLiteral("Select lab_codigo, lab_nome"), QStringLiteral("From laboratorio Order By lab_nome")}},
        {qrPrincipioAtivo,
         "qrPrincipioAtivo",
         {QStringLiteral("Select sal_codigo, sal_nome From sal"), QStringLiteral("order by sal_nome")}},
        {qrPatologias,
         "qrPatologias",
         {QStringLiteral("Select Patologia.pat_codigo, Patologia.pat_descricao"), QStringLiteral("From Patologia"),
          QStringLiteral("Order BY Patologia.pat_descricao")}},
        {qrClassTera,
         "qrClassTera",
         {QStringLiteral("Select gat_codigo, gat_nome From grupo_acao_terapeutica"),
          QStringLiteral("Order BY gat_nome")}},
        {qrSubClassTera,
         "qrSubClassTera",
         {QStringLiteral("Select sat_codigo, sat_nome From subgrupo_acao_terapeutica"),
          QStringLiteral("Where (sat_codigo_gat = :xCodAcao) Order BY sat_nome")}},
        {qrSimilares,
         "qrSimilares",
         // The laboratory's name comes last, for the grid's "Laboratório" column; the rest is as designed.
         {QStringLiteral("Select Similar.sim_codigo, Similar.sim_nome, Laboratorio.lab_nome  From Similar"),
          QStringLiteral("Left join Laboratorio on  (Laboratorio.Lab_Codigo = Similar.sim_codigo_Lab)"),
          QStringLiteral("Order By Similar.sim_nome")}},
    };
    for (const auto& entry : catalogue) {
        entry.query.setObjectName(QLatin1String(entry.name));
        entry.query.setSql(entry.lines);
    }

    // Keeps the subclass list in step with the class list; without this link qrSubClassTera would
    // never receive its xCodAcao value here.
    connect(&qrClassTera, &Query::afterScroll, this, &TDM::qrClassTeraAfterScroll);
}

QString TDM::installationFolder(const QString& executableFolder)
{
    // Either separator is accepted as an ending, so applying this to its own result changes
    // nothing; an empty folder becomes a single backslash.
    return executableFolder.endsWith(QLatin1Char('\\')) || executableFolder.endsWith(QLatin1Char('/'))
               ? executableFolder
               : executableFolder + QLatin1Char('\\');
}

QString TDM::sqlProdutosCabecalho()
{
    // The inner join leaves out a product whose laboratory code matches no laboratory. The closing
    // space lets the next piece of SQL be appended directly, as the constructor does with the
    // order.
    return QStringLiteral("Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome From Produto Inner Join "
                          "Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) ");
}

QString TDM::sqlProdutosOrdem()
{
    return QStringLiteral("Order By Produto.pro_nome");
}

QString TDM::databaseName(const QString& dataFolder)
{
    // An empty folder gives a name that starts with the backslash, a case DataModuleCreate
    // explains separately when the opening fails.
    return dataFolder + QLatin1Char('\\') + databaseFileName();
}

bool TDM::DataModuleCreate(TSkinData& skin, const QString& executableFolder)
{
    Conexao.close();
    m_avisos.clear();
    m_openFailureReason.clear();
    m_openFailureDetails.clear();

    const QString folder = installationFolder(executableFolder);
    const QString configPath = settingsFile(folder, kConfigFile);
    try {
        const IniFile config(configPath);
        m_dataFolder = config.readString(QStringLiteral("Skins"), QStringLiteral("Caminho"));
        m_aliquotaPmc = config.readString(QStringLiteral("Preco"), QStringLiteral("Aliquota"));
        // Not in the original configuration: a slow link may need a longer limit for connecting.
        QString warning;
        Conexao.setConnectTimeout(connectTimeout(
            config.readString(QStringLiteral("Conexao"), QStringLiteral("TempoConexao")), configPath, warning));
        if (!warning.isEmpty()) {
            aviso(warning);
        }
    } catch (const FileReadError& e) {
        return openFailed(e.reason());
    }
    // An invalid rate is said where the price is shown, the price column's tooltip, and in the log.
    QString aliquota;
    if (!m_aliquotaPmc.trimmed().isEmpty() && !ListaPrecos::aliquotaCentesimos(m_aliquotaPmc)) {
        aliquota = QStringLiteral("Aliquota inválida em %1: \"%2\" (uma alíquota como 18 ou 17,5); usada: 18%.")
                       .arg(configPath, m_aliquotaPmc.left(40));
        qWarning("Zelquimo: %s", qUtf8Printable(aliquota));
    }
    Precos.setAviso(aliquota);
    // Checked before the skin, which is read from the same folder: one sentence, and no box before it.
    if (const QString invalid = invalidPath(localPath(databaseName(m_dataFolder))); !invalid.isEmpty()) {
        return openFailed(invalid);
    }

    skin.setSkinFile(m_dataFolder + QLatin1Char('\\') + skinFileName());
    try {
        skin.setActive(true);
    } catch (const std::exception& e) {
        // Shown, and the configured database is still opened: skipping it would read another database.
        emit errorRaised(QString::fromUtf8(e.what()));
    }

    const QString name = databaseName(m_dataFolder);
    m_loginPath = [](const QFileInfo& file) {
        return file.isSymLink() && !file.exists() ? file.symLinkTarget() : file.filePath();
    }(QFileInfo(settingsFile(folder, kLoginFile)));
    m_loginMissing = !QFileInfo::exists(m_loginPath);
    try {
        const IniFile login(m_loginPath);
        const QString password = login.readString(QStringLiteral("Conexao"), QStringLiteral("Senha"));
        // Others may read the password, or change whom the program logs in as.
        const bool read = !password.isEmpty() && login.readableByOthers();
        if (read || login.writableByOthers()) {
            const QString text =
                QStringLiteral("O arquivo de login \"%1\" pode ser %2 por outros usuários; deixe-o só para o dono "
                               "(chmod 600).")
                    .arg(m_loginPath, read && login.writableByOthers() ? QStringLiteral("lido e alterado")
                                      : read                           ? QStringLiteral("lido")
                                                                       : QStringLiteral("alterado"));
            // Someone else's file that every user reads (the system's, for a login that may only read the list)
            // is the administrator's to change: said on standard error only, not in a box at every start.
            if (read && !login.writableByOthers() && QFileInfo(m_loginPath).ownerId() != ::getuid()) {
                qWarning("Zelquimo: %s", qUtf8Printable(text));
            } else {
                aviso(text);
            }
        }
        m_user = login.readString(QStringLiteral("Conexao"), QStringLiteral("Usuario"));
        Conexao.setLogin(m_user, password);
    } catch (const FileReadError& e) {
        // The cause to name, not what the engine would say of an empty login.
        return openFailed(QStringLiteral("Não foi possível ler o arquivo de login. %1").arg(e.reason()));
    }
    // The embedded engine would fail on its lock files with a text of its own, or use another folder.
    const QString local = localPath(name);
    if (!m_dataFolder.isEmpty() && databaseServer(local).isEmpty() && !local.contains(QLatin1String("://"))) {
        const QString lock = lockFolderProblem();
        if (!lock.isEmpty()) {
            return openFailed(lock);
        }
    }
    try {
        Conexao.setDatabaseName(name);
        Conexao.open();
    } catch (const DatabaseError& e) {
        if (m_dataFolder.isEmpty()) {
            // Without a data folder the program looked at the root folder: the configuration is the cause.
            return openFailed(QFileInfo::exists(configPath)
                                  ? QStringLiteral("O arquivo de configuração não tem \"Caminho\" na seção [Skins]: %1")
                                        .arg(configPath)
                                  : QStringLiteral("Arquivo de configuração não encontrado: %1").arg(configPath));
        }
        m_openFailureDetails = e.details();
        return openFailed(
            ::openFailureReason(e, localPath(name), Conexao.connectTimeout(), m_loginPath, m_loginMissing));
    } catch (const std::exception& e) {
        return openFailed(QStringLiteral("%1: %2").arg(localPath(name), QString::fromUtf8(e.what())));
    }
    return true;
}

QString TDM::loginNote() const
{
    // Before DataModuleCreate has run, the flag is false and the user empty, so the note is empty
    // too; it is also empty when a login file exists but names no user.
    if (m_loginMissing) {
        return QStringLiteral("Não há arquivo de login (%1): o programa entrou com o usuário do sistema.")
            .arg(m_loginPath);
    }
    return m_user.isEmpty() ? QString() : QStringLiteral("Usuário: %1, de %2.").arg(m_user, m_loginPath);
}

void TDM::aviso(const QString& text)
{
    m_avisos << text;
    qWarning("Zelquimo: %s", qUtf8Printable(text));
}

// Always gives false so that DataModuleCreate can return its result directly. The signal carries
// only a fixed caption and text; a receiver gets the specific cause from openFailureReason().
bool TDM::openFailed(const QString& reason)
{
    m_openFailureReason = reason;
    std::fprintf(stderr, "Zelquimo: Erro ao abrir banco de dados: %s\n", m_openFailureReason.toLocal8Bit().constData());
    // Pushes the text out before the signal, whose handling may end the program.
    std::fflush(stderr);
    emit databaseOpenFailed(QStringLiteral("Erro!"), QStringLiteral("Erro ao abrir banco de dados"));
    return false;
}

void TDM::qrClassTeraAfterScroll()
{
    // Runs on each scroll of qrClassTera. The old result is closed before the parameter changes,
    // then the query is opened again for the new class: on a row with gat_codigo 7, it lists the
    // subclasses whose sat_codigo_gat is 7.
    qrSubClassTera.close();
    qrSubClassTera.setParamInt(QStringLiteral("xCodAcao"), qrClassTera.fieldInt(QStringLiteral("gat_codigo")));
    qrSubClassTera.prepare();
    qrSubClassTera.open();
}
