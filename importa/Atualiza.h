#pragma once

#include "PastaDados.h"

#include <atomic>
#include <memory>
#include <QSemaphore>
#include <QWidget>

class QThread;
struct ImportProgress;
namespace Ui {
class TfrmAtualiza;
}

/// The importer's window, for whoever does not use a terminal: the user picks the downloaded price list, the
/// import runs on a thread of its own with a bar over the rows read, and the window ends with the summary or
/// the importer's sentence in a box. It writes where the command line writes by default, so Zelquimo shows the
/// new list at its next start. Cancelling, or closing the window, during an import leaves the old database.
class TfrmAtualiza : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmAtualiza(const PastaDados& pasta, QWidget* parent = nullptr);
    ~TfrmAtualiza() override;

    /// Where the file dialog opens: the user's download folder, or the home folder while there is none.
    static QString pastaInicial();
    bool importando() const { return m_thread != nullptr; }

public slots:
    /// Imports the list in the file: where the file dialog's choice (and one named on the command line) goes.
    void importa(const QString& arquivo);

signals:
    /// An import ended (written, refused or cancelled) and the window says how.
    void importacaoTerminada();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Resultado;

    void escolheArquivo();
    void cancela();
    void avanca(const ImportProgress& passo);
    void termina(const Resultado& resultado);
    void mostraFalha(const QString& frase);

    std::unique_ptr<Ui::TfrmAtualiza> m_ui;
    PastaDados m_pasta;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_cancelar{false};
    QSemaphore m_passoVisto; // released as the window shows a step of the import
    bool m_fecharAoTerminar = false;
};
