#pragma once

#include "SkinData.h"

#include <QMainWindow>

class QAction;
class QMdiArea;
class QMenuBar;

/// The main window: a maximised frame whose work area hosts the child windows, with the consultations
/// as actions on a one-row menu bar and function-key shortcuts that work from every window.
class TfrmPrincipal : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmPrincipal(QWidget* parent = nullptr);

    /// The skin component; the data module gives it its file and switches it on.
    TSkinData Skin;

    QObject* ActionSir;
    QAction* Consul_Produtos;
    QAction* Consul_Similares;
    QAction* Consul_PrincipioAtivo;
    QAction* Consul_ClassTera;
    QAction* Util_Sair;
    QAction* Consul_Laboratorios;
    QAction* Consul_Patologia;
    QMenuBar* ActionBarMenu;
    QMdiArea* mdiArea;

    /// The main window became the focused form while no child window is open: open the products window.
    void FormActivate();
    void Util_SairExecute();

    void Consul_ProdutosExecute();
    void Consul_SimilaresExecute();
    void Consul_PrincipioAtivoExecute();
    void Consul_ClassTeraExecute();
    void Consul_LaboratoriosExecute();
    void Consul_PatologiaExecute();

    static const QString kCaption;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* createAction(const char* name, const QString& category, const QString& caption,
                          const QKeySequence& shortcut, void (TfrmPrincipal::*handler)());
    bool noChildWindowOpen() const;
    template <typename T> void AbreConsulta(T*& reference, const QString& name);
    void FechaOutrasConsultas(const QString& nome);
};

/// The one main window, reachable from every unit.
extern TfrmPrincipal* frmPrincipal;
