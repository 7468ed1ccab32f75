#pragma once

#include "Database.h"
#include "ListaPrecos.h"
#include "Query.h"
#include "Transaction.h"

#include <QObject>

class QWidget;
class TSkinData;

/// The data module: the one connection, its transaction and the nine queries that the windows show.
class TDM : public QObject
{
    Q_OBJECT

public:
    explicit TDM(QObject* parent = nullptr);

    Database Conexao;
    Transaction Transacao1;
    Query qrProdutos;
    Query qrDetalhesProd;
    Query qrApresentacao;
    Query qrLaboratorios;
    Query qrPrincipioAtivo;
    Query qrPatologias;
    Query qrClassTera;
    Query qrSubClassTera;
    Query qrSimilares;
    /// What the national price list adds (bar codes, prices, prescription classes), when the database holds it.
    ListaPrecos Precos;

    /// Reads the configuration (the user's own, else the one beside the executable), gives the skin its file, switches
    /// it on and connects to the configured database. Returns whether the database is open; when it is not, the
    /// databaseOpenFailed signal has been raised.
    bool DataModuleCreate(TSkinData& skin, const QString& executableFolder);
    void qrClassTeraAfterScroll();

    /// The data folder read from the configuration ("Caminho"), exactly as read.
    QString dataFolder() const { return m_dataFolder; }
    /// The ICMS rate whose maximum consumer price the presentations show ([Preco] Aliquota), as read;
    /// empty when not configured.
    QString aliquotaPmc() const { return m_aliquotaPmc; }
    /// Why the configured database did not open at creation, in Portuguese, naming the file or the
    /// server as the configuration writes it; empty when it opened.
    QString openFailureReason() const { return m_openFailureReason; }
    /// The engine's own text for the start-up box's "Detalhes", when the reason names no known cause.
    QString openFailureDetails() const { return m_openFailureDetails; }
    /// Who the program logs in as, for a box about a refused login or read: the user and the login file, or
    /// that there is no login file; empty before the start.
    QString loginNote() const;
    /// What the configuration and the login file hold that the user should mend (an invalid TempoConexao, a login
    /// file others may read or change), in Portuguese, one sentence each, as also written to standard error once;
    /// the program runs on with the default named. An invalid Aliquota is said by the price column's tooltip
    /// (ListaPrecos::dicaPmc) and on standard error.
    QStringList avisos() const { return m_avisos; }

    static const QString kConfigFile;
    static const QString kLoginFile;
    /// The executable's folder with a trailing separator: the configuration and login files are named from it.
    static QString installationFolder(const QString& executableFolder);
    /// The product list's fixed head: the product's code and name and the laboratory's name, joined; the
    /// windows add their own joins and filter, then the order (with its trailing space).
    static QString sqlProdutosCabecalho();
    /// The product list's order, by the product's name.
    static QString sqlProdutosOrdem();
    /// The database file in a data folder, named as the program forms it (a backslash before the file name).
    static QString databaseName(const QString& dataFolder);

signals:
    /// An error that the application's default handler shows; the program goes on.
    void errorRaised(const QString& message);
    /// The configured database cannot be opened: the application shows this box and then ends.
    void databaseOpenFailed(const QString& caption, const QString& text);

private:
    /// Keeps the reason, writes it to standard error and asks for the start-up failure box; gives false.
    bool openFailed(const QString& reason);
    /// Keeps a warning for the user and writes it to standard error.
    void aviso(const QString& text);

    QString m_dataFolder;
    QString m_aliquotaPmc;
    QString m_openFailureReason;
    QString m_openFailureDetails;
    QString m_loginPath;
    bool m_loginMissing = false;
    QString m_user;
    QStringList m_avisos;
};

/// The data module, created once by the main program right after the main window.
extern TDM* DM;
/// The lookup window opened last through the menu; empty when none or when it was destroyed.
extern QWidget* FormConsulta;
