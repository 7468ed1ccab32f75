/*
 * Builds a lookup window from a kind's table of values and carries its current row over to the
 * products window. The list lives in a data module query that the grid shows and that typing moves
 * through. A drill-down turns the current row into a caption and product-list text, hands both to
 * the products window and has it reload. No signal is connected here, so a kind must wire its own
 * handlers to these methods.
 */
#include "LookupForm.h"

#include "DataModule.h"
#include "DBGrid.h"
#include "DoorIcon.h"
#include "Produtos.h"
#include "UpperCaseValidator.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame* panel(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return frame;
}

} // namespace

const QString TLookupForm::kSqlSufixo = QStringLiteral(") Order By Produto.pro_nome");

// The kind is kept by reference, so it must outlive the window. The data module must already
// exist, because the grid is bound to its query here; the list itself is opened later.
TLookupForm::TLookupForm(const TLookupKind& kind) : TChildForm(kind.name, kind.clientSize, false), m_kind(kind)
{
    setWindowTitle(kind.caption);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    m_header = panel(QStringLiteral("PanCabecalho"), this);
    m_header->setFixedHeight(33);
    auto* label = new QLabel(QStringLiteral("Localizar"), m_header);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(4, 9);
    m_search = new QLineEdit(m_header);
    m_search->setObjectName(kind.searchBox);
    m_search->setGeometry(52, 6, kind.searchWidth, 21);
    m_search->setValidator(new UpperCaseValidator(m_search));
    if (kind.fecharLeft > 0) {
        m_fechar = new QToolButton(m_header);
        m_fechar->setObjectName(QStringLiteral("SpeedButton2"));
        m_fechar->setGeometry(kind.fecharLeft, 6, 65, 22);
        formataFechar(m_fechar);
    }

    QFrame* panGrade = panel(QStringLiteral("panGrade"), this);
    m_grid = new DBGrid(panGrade);
    m_grid->setObjectName(kind.grid);
    m_grid->setQuery(query(), kind.columns, kind.widths);
    m_grid->setColumnsResizable(true);
    auto* gradeLayout = new QVBoxLayout(panGrade);
    gradeLayout->setContentsMargins(0, 0, 0, 0);
    gradeLayout->addWidget(m_grid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(panGrade);

    // The search box takes the focus when the window first becomes active.
    setTabOrder(m_search, m_grid);
    m_search->setFocus();
}

Query& TLookupForm::query() const
{
    return DM->*m_kind.query;
}

// The row's code is pasted in as text, so the kind's prefix must leave open the parenthesis that
// the suffix closes: code 12 gives the prefix, then "12) Order By Produto.pro_nome".
TLookupForm::Destino TLookupForm::DestinoDaLinha() const
{
    const Query& lista = query();
    return {m_kind.captionPrefix + lista.fieldText(m_kind.nameField),
            m_kind.sqlPrefix + lista.fieldText(m_kind.codeField) + kSqlSufixo};
}

void TLookupForm::AbreLista()
{
    query().open();
}

void TLookupForm::Localiza()
{
    // Typing into a window whose list failed to load tries the list again first.
    if (!query().isActive()) {
        AbreLista();
    }
    query().locate(m_kind.nameField, m_search->text());
}

void TLookupForm::FormShowAgain()
{
    // A list still open is left alone, which avoids a needless reload.
    if (!query().isActive()) {
        AbreLista();
    }
}

QWidget* TLookupForm::focoAoVoltar()
{
    m_search->selectAll();
    return m_search;
}

void TLookupForm::Consulta()
{
    ConsultaProdutos(*this, query(), [this] { return DestinoDaLinha(); });
}

void TLookupForm::FormClose()
{
    // The query belongs to the data module and would otherwise stay open after the window; once
    // closed, it counts as inactive and is opened again on the next use.
    query().close();
}

bool TLookupForm::EntraProdutos(TChildForm& lookup, const Query& lista, const std::function<Destino()>& daLinha)
{
    if (lista.isEmpty()) {
        return false;
    }
    // The handler must create the window before this emit returns, since the pointer is tested
    // straight after.
    emit lookup.productsRequested();
    if (!frmProdutos) {
        return false; // nobody answered: a window not opened by the main window
    }
    const Destino destino = daLinha();
    frmProdutos->setWindowTitle(destino.caption);
    // Must precede the reload, which takes its text from this field.
    frmProdutos->SqlProdutos = destino.sql;
    frmProdutos->AtualizaProdutos();
    return true;
}

void TLookupForm::ConsultaProdutos(TChildForm& lookup, const Query& lista, const std::function<Destino()>& daLinha)
{
    if (!EntraProdutos(lookup, lista, daLinha)) {
        return;
    }
    // Reached only after a successful reload: if that throws, the lookup is not minimised.
    frmProdutos->showChild();
    lookup.minimize();
}
