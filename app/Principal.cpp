#include "Principal.h"

#include "ClassTerapeutica.h"
#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "Laboratorios.h"
#include "Patologias.h"
#include "PrincipioAtivo.h"
#include "Produtos.h"
#include "Similares.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

TfrmPrincipal* frmPrincipal = nullptr;

const QString TfrmPrincipal::kCaption = QStringLiteral("Dosavia Zelquimo - Ver. 1.00 Atualizada em 13/02/2006");

TfrmPrincipal::TfrmPrincipal(QWidget* parent) : QMainWindow(parent), Skin(this), ActionSir(new QObject(this))
{
    setObjectName(QStringLiteral("frmPrincipal"));
    Skin.setObjectName(QStringLiteral("Skin"));
    ActionSir->setObjectName(QStringLiteral("ActionSir"));
    setWindowTitle(kCaption);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // Where the user finds the window on restoring it: move() places the frame, title bar included, where
    // setGeometry() would place the area inside it and leave the title bar above the screen's top.
    resize(799, 571);
    move(2, 1);

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setBackground(palette().color(QPalette::Button));
    setCentralWidget(mdiArea);

    const QString consultas = QStringLiteral("Consultas");
    Consul_Produtos = createAction("Consul_Produtos", consultas, QStringLiteral("F1 - Produtos"),
                                   QKeySequence(Qt::Key_F1), &TfrmPrincipal::Consul_ProdutosExecute);
    Consul_Similares = createAction("Consul_Similares", consultas, QStringLiteral("F2 - Similares"),
                                    QKeySequence(Qt::Key_F2), &TfrmPrincipal::Consul_SimilaresExecute);
    Consul_PrincipioAtivo = createAction("Consul_PrincipioAtivo", consultas, QStringLiteral("F3 - Principio Ativo"),
                                         QKeySequence(Qt::Key_F3), &TfrmPrincipal::Consul_PrincipioAtivoExecute);
    Consul_ClassTera = createAction("Consul_ClassTera", consultas, QStringLiteral("F4 - Ação Terapêutica"),
                                    QKeySequence(Qt::Key_F4), &TfrmPrincipal::Consul_ClassTeraExecute);
    Util_Sair = createAction("Util_Sair", QStringLiteral("Utilitários"), QStringLiteral("Alt+F4 - Sair do Sistema"),
                             QKeySequence(Qt::ALT | Qt::Key_F4), &TfrmPrincipal::Util_SairExecute);
    // Hidden: on no bar, without a shortcut, executed by nothing in the program.
    Consul_Laboratorios = createAction("Consul_Laboratorios", consultas, QStringLiteral("Laboratórios"), QKeySequence(),
                                       &TfrmPrincipal::Consul_LaboratoriosExecute);
    Consul_Patologia = createAction("Consul_Patologia", consultas, QStringLiteral("Patologia"), QKeySequence(),
                                    &TfrmPrincipal::Consul_PatologiaExecute);
    Consul_Laboratorios->setVisible(false);
    Consul_Patologia->setVisible(false);

    // One row of five items that run their actions directly: no drop-down menus, no categories.
    ActionBarMenu = new QMenuBar(this);
    ActionBarMenu->setObjectName(QStringLiteral("ActionBarMenu"));
    ActionBarMenu->setFont(QFont(QStringLiteral("Tahoma"), 8));
    ActionBarMenu->setFixedHeight(24);
    QPalette barPalette = ActionBarMenu->palette();
    barPalette.setColor(QPalette::Window, QColor(226, 225, 219));
    ActionBarMenu->setPalette(barPalette);
    ActionBarMenu->addActions({Consul_Produtos, Consul_Similares, Consul_PrincipioAtivo, Consul_ClassTera, Util_Sair});
    ActionBarMenu->installEventFilter(this);
    setMenuBar(ActionBarMenu);
}

QAction* TfrmPrincipal::createAction(const char* name, const QString& category, const QString& caption,
                                     const QKeySequence& shortcut, void (TfrmPrincipal::*handler)())
{
    auto* action = new QAction(caption, ActionSir);
    action->setObjectName(QLatin1String(name));
    action->setProperty("category", category);
    action->setShortcut(shortcut);
    // Matched in every window of the application, child windows and their controls included; Qt blocks
    // it while a modal box is open.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, guarded(this, handler));
    addAction(action);
    return action;
}

bool TfrmPrincipal::noChildWindowOpen() const
{
    return mdiArea->subWindowList().isEmpty();
}

bool TfrmPrincipal::event(QEvent* event)
{
    // Focus that reaches the frame while a child window is open goes on to that child.
    if (event->type() == QEvent::WindowActivate && noChildWindowOpen()) {
        guarded(this, &TfrmPrincipal::FormActivate)();
    }
    return QMainWindow::event(event);
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    // Working in the menu bar gives the frame the focus: with no child window open the products window
    // opens before the item's action runs.
    if (watched == ActionBarMenu && event->type() == QEvent::MouseButtonPress && noChildWindowOpen()) {
        guarded(this, &TfrmPrincipal::FormActivate)();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmPrincipal::FormActivate()
{
    Consul_ProdutosExecute();
}

void TfrmPrincipal::Util_SairExecute()
{
    // During a wait (the session ends, Alt+F4 in the wait box) the close cuts the call in progress first. Every
    // event loop ends at once, the wait box's included, which refuses to close: quit() would ask it to.
    if (DM) {
        DM->Conexao.close();
    }
    QCoreApplication::exit(0);
}

void TfrmPrincipal::closeEvent(QCloseEvent* event)
{
    // The close box, or Alt+F4 through the window manager: the same end as the exit action.
    guarded(this, &TfrmPrincipal::Util_SairExecute)();
    event->accept();
}

void TfrmPrincipal::Consul_ProdutosExecute()
{
    if (!frmProdutos) {
        // The window lists every product before the reference is stored.
        frmProdutos = TChildForm::create<TfrmProdutos>(mdiArea);
    }
    // A minimised products window comes back too: F1 and every drill-down must leave it in reach.
    frmProdutos->showChild();
    frmProdutos->setStateNormal();
}

template <typename T> void TfrmPrincipal::AbreConsulta(T*& reference, const QString& name)
{
    FechaOutrasConsultas(name);
    if (!reference) {
        reference = TChildForm::create<T>(mdiArea);
        connect(reference, &TChildForm::productsRequested, this, &TfrmPrincipal::Consul_ProdutosExecute);
    }
    FormConsulta = reference;
    reference->showChild();
    reference->setStateNormal();
}

void TfrmPrincipal::Consul_SimilaresExecute()
{
    AbreConsulta(frmSimilares, QStringLiteral("frmSimilares"));
}

void TfrmPrincipal::Consul_PrincipioAtivoExecute()
{
    AbreConsulta(frmPrincipioAtivo, QStringLiteral("frmPrincipioAtivo"));
}

void TfrmPrincipal::Consul_ClassTeraExecute()
{
    AbreConsulta(frmClassTerapeutica, QStringLiteral("frmClassTerapeutica"));
    showInformation(QStringLiteral("Clique no Sub-Grupo para ver produtos"));
}

void TfrmPrincipal::Consul_LaboratoriosExecute()
{
    AbreConsulta(frmLaboratorios, QStringLiteral("frmLaboratorios"));
}

void TfrmPrincipal::Consul_PatologiaExecute()
{
    AbreConsulta(frmPatologias, QStringLiteral("frmPatologias"));
}

void TfrmPrincipal::FechaOutrasConsultas(const QString& nome)
{
    // Closing only schedules each window's release, so the list stays as it was taken.
    const QList<QMdiSubWindow*> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* window : windows) {
        const QString name = window->widget() ? window->widget()->objectName() : QString();
        if (name != QLatin1String("frmProdutos") && name != nome) {
            window->close();
        }
    }
}
