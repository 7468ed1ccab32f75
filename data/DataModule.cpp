#include "DataModule.h"

#include "BoundedFile.h"
#include "IniFile.h"
#include "Paths.h"
#include "SkinData.h"

TDM* DM = nullptr;
QWidget* FormConsulta = nullptr;

const QString TDM::kConfigFile = QStringLiteral("Zelquimo.INI");
// The login is installation data, kept out of the program: section "Conexao", keys "Usuario" and "Senha".
const QString TDM::kLoginFile = QStringLiteral("ZelquimoLogin.INI");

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
         {QStringLiteral("Select Similar.sim_codigo, Similar.sim_nome  From Similar"),
          QStringLiteral("Left join Laboratorio on  (Laboratorio.Lab_Codigo = Similar.sim_codigo_Lab)"),
          QStringLiteral("Order By Similar.sim_nome")}},
    };
    for (const auto& entry : catalogue) {
        entry.query.setObjectName(QLatin1String(entry.name));
        entry.query.setSql(entry.lines);
    }

    connect(&qrClassTera, &Query::afterScroll, this, &TDM::qrClassTeraAfterScroll);
}

bool TDM::DataModuleCreate(TSkinData& skin, const QString& executableFolder)
{
    Conexao.close();

    const QString folder = executableFolder.endsWith(QLatin1Char('\\')) || executableFolder.endsWith(QLatin1Char('/'))
                               ? executableFolder
                               : executableFolder + QLatin1Char('\\');
    try {
        m_dataFolder =
            IniFile(localPath(folder + kConfigFile)).readString(QStringLiteral("Skins"), QStringLiteral("Caminho"));
    } catch (const FileReadError& e) {
        emit databaseOpenFailed(QStringLiteral("Erro!"), QStringLiteral("Erro ao abrir banco de dados\n") + e.reason());
        return false;
    }

    skin.setSkinFile(m_dataFolder + QStringLiteral("\\mxskin49.skn"));
    try {
        skin.setActive(true);
    } catch (const std::exception& e) {
        // Shown, and the configured database is still opened: skipping it would read another database.
        emit errorRaised(QString::fromUtf8(e.what()));
    }

    try {
        const IniFile login(localPath(folder + kLoginFile));
        if (login.readableByOthers()) {
            qWarning("Aviso: o arquivo de login \"%s\" pode ser lido por outros usuários; deixe-o só para o dono "
                     "(chmod 600).",
                     qUtf8Printable(localPath(folder + kLoginFile)));
        }
        Conexao.setLogin(login.readString(QStringLiteral("Conexao"), QStringLiteral("Usuario")),
                         login.readString(QStringLiteral("Conexao"), QStringLiteral("Senha")));
        Conexao.setDatabaseName(m_dataFolder + QStringLiteral("\\mxskin99.skn"));
        Conexao.open();
    } catch (const FileReadError& e) {
        emit databaseOpenFailed(QStringLiteral("Erro!"), QStringLiteral("Erro ao abrir banco de dados\n") + e.reason());
        return false;
    } catch (const std::exception&) {
        emit databaseOpenFailed(QStringLiteral("Erro!"), QStringLiteral("Erro ao abrir banco de dados"));
        return false;
    }
    return true;
}

void TDM::qrClassTeraAfterScroll()
{
    qrSubClassTera.close();
    qrSubClassTera.setParamInt(QStringLiteral("xCodAcao"), qrClassTera.fieldInt(QStringLiteral("gat_codigo")));
    qrSubClassTera.prepare();
    qrSubClassTera.open();
}
