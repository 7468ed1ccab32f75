#include "Atualiza.h"

#include "DatabaseWriter.h"
#include "EmbeddedEngine.h"
#include "Importer.h"
#include "ImportError.h"
#include "Paths.h"
#include "ui_Atualiza.h"

#include <exception>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString kTitulo = QStringLiteral("Atualizar lista de preços");

// The part of the bar that reading the list fills; writing what only the whole list settles fills the rest.
constexpr int kLeitura = 850;

// Thrown from the progress callback to end the import; the importer then leaves the database as it was.
struct Cancelado
{
};

QString numero(qint64 n)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

// The importer's sentences start in lower case and end bare, for "zelquimo-importa: erro: ..."; a box
// shows them as a sentence of its own.
QString comoFrase(QString frase)
{
    frase = frase.trimmed();
    if (!frase.isEmpty()) {
        frase[0] = frase[0].toUpper();
        if (!frase.endsWith(QLatin1Char('.'))) {
            frase += QLatin1Char('.');
        }
    }
    return frase;
}

} // namespace

struct TfrmAtualiza::Resultado
{
    enum class Fim { Gravado, Recusado, Cancelado };
    Fim fim = Fim::Recusado;
    ImportSummary resumo;
    QString erro;
};

TfrmAtualiza::TfrmAtualiza(const PastaDados& pasta, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TfrmAtualiza>()), m_pasta(pasta)
{
    m_ui->setupUi(this);
    m_ui->barra->setRange(0, 1000);
    m_ui->barra->setValue(0);
    connect(m_ui->btEscolher, &QPushButton::clicked, this, &TfrmAtualiza::escolheArquivo);
    connect(m_ui->btCancelar, &QPushButton::clicked, this, &TfrmAtualiza::cancela);
    connect(m_ui->btFechar, &QPushButton::clicked, this, &QWidget::close);
    if (!m_pasta.pasta().isEmpty()) {
        m_ui->lbEstado->setText(
            QStringLiteral("A lista será gravada na pasta %1.").arg(QDir::toNativeSeparators(m_pasta.pasta())));
    }
}

TfrmAtualiza::~TfrmAtualiza()
{
    if (m_thread) {
        // The step the thread may wait for is never shown now.
        m_cancelar = true;
        m_passoVisto.release();
        m_thread->wait();
        delete m_thread;
    }
}

QString TfrmAtualiza::pastaInicial()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

void TfrmAtualiza::escolheArquivo()
{
    // Qt's own dialog, in Portuguese through Qt's translation, the same on every desktop.
    auto* dialog = new QFileDialog(this, QStringLiteral("Escolher a lista de preços"), pastaInicial(),
                                   QStringLiteral("Listas de preços (*.xlsx *.XLSX *.xls *.XLS *.csv *.CSV);;"
                                                  "Todos os arquivos (*)"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &TfrmAtualiza::importa);
    dialog->open();
}

void TfrmAtualiza::importa(const QString& arquivo)
{
    if (importando() || arquivo.isEmpty()) {
        return;
    }
    m_ui->edArquivo->setText(QDir::toNativeSeparators(arquivo));
    m_ui->edResumo->clear();
    m_ui->barra->setValue(0);
    // Without a lock folder of this user's own the engine would take the one every user shares.
    const QString travas = lockFolderProblem();
    if (!m_pasta.cria() || !travas.isEmpty()) {
        m_ui->lbEstado->setText(QStringLiteral("A lista não foi importada."));
        mostraFalha(travas.isEmpty() ? m_pasta.erro() : travas);
        emit importacaoTerminada();
        return;
    }
    Importer::Options options;
    options.list = arquivo;
    options.folder = m_pasta.pasta();
    m_cancelar = false;
    m_fecharAoTerminar = false;
    m_passoVisto.acquire(m_passoVisto.available());
    m_ui->btEscolher->setEnabled(false);
    m_ui->btCancelar->setEnabled(true);
    m_ui->btCancelar->setFocus();
    m_ui->lbEstado->setText(QStringLiteral("Lendo a lista..."));

    // The window lives until the thread ends (its destructor waits), and events posted to it go with it.
    m_thread = QThread::create([this, options] {
        Importer importer;
        // Each step waits until the window has shown it: the bar is never behind by more than a step, and a
        // cancel asked for before the window saw a step ends the import at that step.
        importer.progressCount = [this](const ImportProgress& passo) {
            QMetaObject::invokeMethod(
                this,
                [this, passo] {
                    avanca(passo);
                    m_passoVisto.release();
                },
                Qt::QueuedConnection);
            m_passoVisto.acquire();
            if (m_cancelar) {
                throw Cancelado();
            }
        };
        Resultado resultado;
        try {
            resultado.resumo = importer.run(options);
            resultado.fim = Resultado::Fim::Gravado;
        } catch (const Cancelado&) {
            resultado.fim = Resultado::Fim::Cancelado;
        } catch (const ImportError& e) {
            resultado.erro = e.text();
        } catch (const std::exception& e) {
            resultado.erro = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, resultado] { termina(resultado); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

void TfrmAtualiza::avanca(const ImportProgress& passo)
{
    int valor = 0;
    if (passo.stage == ImportProgress::Stage::Reading) {
        valor = passo.permille * kLeitura / 1000;
        m_ui->lbEstado->setText(passo.done == 1
                                    ? QStringLiteral("Lendo a lista: 1 linha lida")
                                    : QStringLiteral("Lendo a lista: %1 linhas lidas").arg(numero(passo.done)));
    } else {
        valor = kLeitura + passo.permille * (1000 - kLeitura) / 1000;
        m_ui->lbEstado->setText(QStringLiteral("Gravando o banco de dados: %1 de %2 registros")
                                    .arg(numero(passo.done), numero(passo.total)));
    }
    // The file is read ahead of the rows: the bar never goes back.
    m_ui->barra->setValue(qBound(m_ui->barra->value(), valor, 1000));
}

void TfrmAtualiza::cancela()
{
    if (importando()) {
        m_cancelar = true;
        m_ui->btCancelar->setEnabled(false);
        m_ui->lbEstado->setText(QStringLiteral("Cancelando..."));
    }
}

void TfrmAtualiza::termina(const Resultado& resultado)
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_ui->btEscolher->setEnabled(true);
    m_ui->btCancelar->setEnabled(false);
    m_ui->btFechar->setFocus();
    switch (resultado.fim) {
    case Resultado::Fim::Gravado: {
        m_ui->barra->setValue(1000);
        const QString aviso = m_pasta.adota();
        m_ui->lbEstado->setText(
            aviso.isEmpty() ? QStringLiteral("Lista de preços atualizada. O Zelquimo mostra a nova lista na próxima "
                                             "vez que for aberto (se estiver aberto agora, feche-o e abra-o de novo).")
                            : aviso);
        m_ui->edResumo->setPlainText(
            QStringLiteral("Banco de dados gravado em %1\n")
                .arg(QDir::toNativeSeparators(QDir(m_pasta.pasta()).absoluteFilePath(databaseFileName()))) +
            resultado.resumo.text());
        break;
    }
    case Resultado::Fim::Cancelado:
        m_ui->barra->setValue(0);
        m_ui->lbEstado->setText(QStringLiteral("Importação cancelada. O banco de dados não foi alterado."));
        break;
    case Resultado::Fim::Recusado:
        m_ui->barra->setValue(0);
        m_ui->lbEstado->setText(QStringLiteral("A lista não foi importada. O banco de dados não foi alterado."));
        if (!m_fecharAoTerminar) {
            mostraFalha(resultado.erro);
        }
        break;
    }
    emit importacaoTerminada();
    if (m_fecharAoTerminar) {
        close();
    }
}

void TfrmAtualiza::mostraFalha(const QString& frase)
{
    QString texto = comoFrase(frase);
    if (!frase.contains(QStringLiteral("banco de dados não foi alterado"))) {
        texto += QStringLiteral("\nO banco de dados não foi alterado: o Zelquimo continua com a lista de antes.");
    }
    QMessageBox box(QMessageBox::Warning, kTitulo, QStringLiteral("A lista de preços não foi importada."),
                    QMessageBox::Ok, this);
    box.setInformativeText(texto);
    box.exec();
}

void TfrmAtualiza::closeEvent(QCloseEvent* event)
{
    // Closing during an import is a cancel: the window goes once the importer has let go of the folder.
    if (importando()) {
        m_fecharAoTerminar = true;
        cancela();
        event->ignore();
        return;
    }
    event->accept();
}
