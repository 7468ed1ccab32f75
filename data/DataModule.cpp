#include "DataModule.h"

#include "BoundedFile.h"
#include "DatabaseError.h"
#include "IniFile.h"
#include "Paths.h"
#include "SkinData.h"

#include <cstdio>

TDM* DM = nullptr;
QWidget* FormConsulta = nullptr;

const QString TDM::kConfigFile = QStringLiteral("Zelquimo.INI");
// The login is installation data, kept out of the program: section "Conexao", keys "Usuario" and "Senha".
const QString TDM::kLoginFile = QStringLiteral("ZelquimoLogin.INI");

namespace {

// The server part of a database name "host:/path" or "host/port:/path", empty for a local file (a drive
// letter is no server).
QString serverOf(const QString& name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon > 1 ? name.left(colon) : QString();
}

// Why the configured database did not open, in the words a clerk can act on, naming the file or the server
// as the configuration writes it.
QString openFailureReason(const DatabaseError& error, const QString& name, int timeout)
{
    const QString server = serverOf(name);
    switch (error.kind()) {
    case DatabaseError::Kind::FileNotFound:
        return QStringLiteral("Arquivo não encontrado: %1").arg(name);
    case DatabaseError::Kind::NoFilePermission:
        return QStringLiteral("Sem permissão para abrir o arquivo: %1").arg(name);
    case DatabaseError::Kind::NotADatabase:
    case DatabaseError::Kind::Damaged:
        return QStringLiteral("O arquivo não é um banco de dados ou está danificado: %1").arg(name);
    case DatabaseError::Kind::ServerUnreachable:
    case DatabaseError::Kind::ConnectionLost:
        return QStringLiteral("O servidor não pode ser alcançado: %1").arg(server.isEmpty() ? name : server);
    case DatabaseError::Kind::Timeout:
        return QStringLiteral("O servidor não respondeu em %1 segundos: %2")
            .arg(timeout)
            .arg(server.isEmpty() ? name : server);
    case DatabaseError::Kind::LoginRefused:
        return QStringLiteral("O servidor recusou o usuário ou a senha de %1: %2")
            .arg(TDM::kLoginFile, server.isEmpty() ? name : server);
    case DatabaseError::Kind::InUse:
        return QStringLiteral("O banco de dados está em uso por outro programa: %1").arg(name);
    case DatabaseError::Kind::PermissionRefused:
        return QStringLiteral("O usuário de %1 não tem permissão de leitura: %2").arg(TDM::kLoginFile, name);
    case DatabaseError::Kind::StructureMissing:
    case DatabaseError::Kind::Cancelled:
    case DatabaseError::Kind::Other:
        break;
    }
    return QStringLiteral("%1: %2").arg(name, error.message());
}

// Seconds from the configuration; anything but a whole number from 1 to 600 keeps the default.
int connectTimeout(const QString& value)
{
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    return ok && seconds >= 1 && seconds <= 600 ? seconds : Database::kDefaultConnectTimeout;
}

} // namespace

TDM::TDM(QObject* parent)
    : QObject(parent),
      Transacao1(Conexao, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                           // The program never writes: a read-only transaction also lets a shared server
                           // collect garbage while a workstation stays open for hours.
                           QStringLiteral("read")}),
      qrProdutos(Conexao, Transacao1), qrDetalhesProd(Conexao, Transacao1), qrApresentacao(Conexao, Transacao1),
      qrLaboratorios(Conexao, Transacao1), qrPrincipioAtivo(Conexao, Transacao1), qrPatologias(Conexao, Transacao1),
      qrClassTera(Conexao, Transacao1), qrSubClassTera(Conexao, Transacao1), qrSimilares(Conexao, Transacao1)
{
    Conexao.setObjectName(QStringLiteral("Conexao"));
    Transacao1.setObjectName(QStringLiteral("Transacao1"));
    Conexao.setDatabaseName(QStringLiteral("C:\\Programas\\Dosavia\\Skins\\mxskin99.skn"));

    const struct
    {
        Query& query;
        const char* name;
        QStringList lines;
    } catalogue[] = {
        {qrProdutos,
         "qrProdutos",
         {QStringLiteral("Select Produto.pro_codigo, Produto.pro_nome, Laboratorio.lab_nome"),
          QStringLiteral("From Produto"),
          QStringLiteral("Inner Join Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab)"),
          QStringLiteral("Order By Produto.pro_nome")}},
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

    connect(&qrClassTera, &Query::afterScroll, this, &TDM::qrClassTeraAfterScroll);
}

QString TDM::installationFolder(const QString& executableFolder)
{
    return executableFolder.endsWith(QLatin1Char('\\')) || executableFolder.endsWith(QLatin1Char('/'))
               ? executableFolder
               : executableFolder + QLatin1Char('\\');
}

QString TDM::databaseName(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("\\mxskin99.skn");
}

bool TDM::DataModuleCreate(TSkinData& skin, const QString& executableFolder)
{
    Conexao.close();
    m_openFailureReason.clear();

    const QString folder = installationFolder(executableFolder);
    try {
        const IniFile config(settingsFile(folder, kConfigFile));
        m_dataFolder = config.readString(QStringLiteral("Skins"), QStringLiteral("Caminho"));
        m_aliquotaPmc = config.readString(QStringLiteral("Preco"), QStringLiteral("Aliquota"));
        // Not in the original configuration: a slow link may need a longer limit for connecting.
        Conexao.setConnectTimeout(
            connectTimeout(config.readString(QStringLiteral("Conexao"), QStringLiteral("TempoConexao"))));
    } catch (const FileReadError& e) {
        return openFailed(e.reason());
    }

    skin.setSkinFile(m_dataFolder + QStringLiteral("\\mxskin49.skn"));
    try {
        skin.setActive(true);
    } catch (const std::exception& e) {
        // Shown, and the configured database is still opened: skipping it would read another database.
        emit errorRaised(QString::fromUtf8(e.what()));
    }

    const QString name = databaseName(m_dataFolder);
    try {
        const QString loginPath = settingsFile(folder, kLoginFile);
        const IniFile login(loginPath);
        const QString password = login.readString(QStringLiteral("Conexao"), QStringLiteral("Senha"));
        if (!password.isEmpty() && login.readableByOthers()) {
            qWarning("Aviso: o arquivo de login \"%s\" pode ser lido por outros usuários; deixe-o só para o dono "
                     "(chmod 600).",
                     qUtf8Printable(loginPath));
        }
        Conexao.setLogin(login.readString(QStringLiteral("Conexao"), QStringLiteral("Usuario")), password);
    } catch (const FileReadError& e) {
        // The cause to name, not what the engine would say of an empty login.
        return openFailed(QStringLiteral("Não foi possível ler o arquivo de login. %1").arg(e.reason()));
    }
    try {
        Conexao.setDatabaseName(name);
        Conexao.open();
    } catch (const DatabaseError& e) {
        return openFailed(::openFailureReason(e, name, Conexao.connectTimeout()));
    } catch (const std::exception& e) {
        return openFailed(QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what())));
    }
    return true;
}

bool TDM::openFailed(const QString& reason)
{
    m_openFailureReason = reason;
    std::fprintf(stderr, "Zelquimo: Erro ao abrir banco de dados: %s\n", m_openFailureReason.toLocal8Bit().constData());
    std::fflush(stderr);
    emit databaseOpenFailed(QStringLiteral("Erro!"), QStringLiteral("Erro ao abrir banco de dados"));
    return false;
}

void TDM::qrClassTeraAfterScroll()
{
    qrSubClassTera.close();
    qrSubClassTera.setParamInt(QStringLiteral("xCodAcao"), qrClassTera.fieldInt(QStringLiteral("gat_codigo")));
    qrSubClassTera.prepare();
    qrSubClassTera.open();
}
