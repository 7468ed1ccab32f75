/*
 * Lists either all pathologies or those related to a given one, by swapping the SQL text of the
 * same query. Drilling into a row fills the products window and leaves the row's code and name
 * there; that window's button passes them back to MostraRelacionadas, which reloads this list. The
 * button is made visible by a drill-down and hidden when this window closes.
 */
#include "Patologias.h"

#include "DataModule.h"
#include "DBGrid.h"
#include "Produtos.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

TfrmPatologias* frmPatologias = nullptr;

namespace {

// Products are reached through produto_patologia, which pairs them with pathologies: code 5 ends
// the text in "prp_codigo_pat = 5) Order By Produto.pro_nome".
const TLookupKind kPatologias{
    QStringLiteral("frmPatologias"),
    QStringLiteral("Patologias"),
    QSize(393, 385),
    &TDM::qrPatologias,
    QStringLiteral("PAT_DESCRICAO"),
    QStringLiteral("PAT_CODIGO"),
    QStringLiteral("Produtos Zelquimo - Pat. "),
    TDM::sqlProdutosCabecalho() + QStringLiteral("Inner Join produto_patologia on (produto_patologia.prp_codigo_pro = "
                                                 "Produto.pro_codigo) Where (produto_patologia.prp_codigo_pat = "),
    QStringLiteral("LocPat"),
    221,
    0,
    QStringLiteral("grdPatologias"),
    {{QStringLiteral("PAT_DESCRICAO"), QStringLiteral("Patologias")}},
    {370},
};

const QString kSqlTodas = QStringLiteral(
    "Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Order BY Patologia.pat_descricao");
// The code of the pathology last drilled into goes between this and ")))".
const QString kSqlRelacionadas =
    QStringLiteral("Select Patologia.pat_codigo, Patologia.pat_descricao From Patologia Where (Patologia.pat_codigo "
                   "= Any ( Select PAT_CODIGO From PAT_VER_TAMBEM(");

} // namespace

TfrmPatologias::TfrmPatologias() : TLookupForm(kPatologias)
{
    auto* todas = new QToolButton(header());
    todas->setObjectName(QStringLiteral("SpeedButton1"));
    todas->setText(QStringLiteral("Todas as Patologias"));
    // The search box ends at x 273 (52 + 221), and this button takes 280 to 385 of a window 393
    // wide.
    todas->setGeometry(280, 6, 105, 22);
    todas->setAutoRaise(true);
    todas->setFocusPolicy(Qt::NoFocus);

    connect(todas, &QToolButton::clicked, this, guarded(this, &TfrmPatologias::SpeedButton1Click));
    connect(searchBox(), &QLineEdit::textChanged, this, guarded(this, &TfrmPatologias::LocPatChange));
    connect(grid(), &DBGrid::dblClicked, this, guarded(this, &TfrmPatologias::grdPatologiasDblClick));
    connect(grid(), &DBGrid::keyPressed, this, guarded(this, &TfrmPatologias::grdPatologiasKeyPress));
}

TfrmPatologias::~TfrmPatologias()
{
    FormDestroy();
}

void TfrmPatologias::FormCreate()
{
    // Needed because the "Todas as Patologias" button also comes here, when a related list may
    // have replaced the caption.
    setWindowTitle(QStringLiteral("Patologias"));
    CarregaLista(kSqlTodas);
}

void TfrmPatologias::MostraRelacionadas(const QString& codPatologia, const QString& descPatologia)
{
    setWindowTitle(QStringLiteral("Outras Pat. Relacionadas a ") + descPatologia);
    // The prefix leaves three brackets open, so code 5 ends the text in "PAT_VER_TAMBEM(5)))". The
    // list loads before the window is brought up; an error here skips both calls below.
    CarregaLista(kSqlRelacionadas + codPatologia + QStringLiteral(")))"));
    showChild();
    setStateNormal();
}

void TfrmPatologias::SpeedButton1Click()
{
    FormCreate();
}

void TfrmPatologias::LocPatChange()
{
    Localiza();
}

void TfrmPatologias::grdPatologiasDblClick()
{
    const Query& lista = query();
    if (!EntraProdutos(*this, lista, [this] { return DestinoDaLinha(); })) {
        return;
    }
    // Stored before the button becomes visible, since a click on it sends these two values to
    // MostraRelacionadas.
    frmProdutos->DescPatologia = lista.fieldText(QStringLiteral("PAT_DESCRICAO"));
    frmProdutos->CodPatologia = lista.fieldText(QStringLiteral("PAT_CODIGO"));
    frmProdutos->btnPatologias()->setVisible(true);
    // Unlike the other lookups, this window gets out of the way before the products come to the front.
    minimize();
    frmProdutos->showChild();
}

void TfrmPatologias::grdPatologiasKeyPress(QChar key)
{
    if (key == QChar(13)) {
        grdPatologiasDblClick();
    }
}

void TfrmPatologias::FormClose()
{
    // The products window may not exist when this one closes, hence the test.
    if (frmProdutos) {
        frmProdutos->btnPatologias()->hide();
    }
    TLookupForm::FormClose();
}

void TfrmPatologias::FormDestroy()
{
    frmPatologias = nullptr;
}

void TfrmPatologias::CarregaLista(const QString& sql)
{
    Query& lista = query();
    // The text is replaced while the query is closed. If prepare or open fails, the new text stays
    // in place, so the next AbreLista tries this list and not the former one.
    lista.close();
    lista.clearSql();
    lista.addSql(sql);
    lista.prepare();
    lista.open();
}
