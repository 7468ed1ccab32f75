/*
 * Configures the shared lookup window for active ingredients and forwards its events. Typing
 * searches, a double click or Enter opens the products of the current row, and the "Fechar" button
 * closes the window. The constructor does not load the list; FormCreate has to be called for that.
 */
#include "PrincipioAtivo.h"

#include "DataModule.h"
#include "DBGrid.h"

#include <QLineEdit>
#include <QToolButton>

TfrmPrincipioAtivo* frmPrincipioAtivo = nullptr;

namespace {

// The window refers to this object for as long as it lives. The search box ends at x 273 (52 +
// 221), clear of the button at 284. Code 7 ends the product text in "psa_codigo_sal = 7) Order By
// Produto.pro_nome".
const TLookupKind kPrincipioAtivo{
    QStringLiteral("frmPrincipioAtivo"),
    QStringLiteral("Principio Ativo"),
    QSize(354, 385),
    &TDM::qrPrincipioAtivo,
    QStringLiteral("SAL_NOME"),
    QStringLiteral("SAL_CODIGO"),
    QStringLiteral("Produtos Zelquimo - Principio Ativo "),
    TDM::sqlProdutosCabecalho() + QStringLiteral("Inner Join Produto_Sal on (Produto_Sal.psa_codigo_pro = "
                                                 "produto.pro_codigo) Where (produto_sal.psa_codigo_sal = "),
    QStringLiteral("LocPrincipioAtivo"),
    221,
    284,
    QStringLiteral("grdPrincipioAtivo"),
    {{QStringLiteral("SAL_NOME"), QStringLiteral("Principio Ativo")}},
    {331},
};

} // namespace

TfrmPrincipioAtivo::TfrmPrincipioAtivo() : TLookupForm(kPrincipioAtivo)
{
    connect(searchBox(), &QLineEdit::textChanged, this, guarded(this, &TfrmPrincipioAtivo::LocPrincipioAtivoChange));
    connect(grid(), &DBGrid::dblClicked, this, guarded(this, &TfrmPrincipioAtivo::grdPrincipioAtivoDblClick));
    connect(grid(), &DBGrid::keyPressed, this, guarded(this, &TfrmPrincipioAtivo::grdPrincipioAtivoKeyPress));
    // fecharButton() is not null here because the kind gives 284, a positive left position.
    connect(fecharButton(), &QToolButton::clicked, this, guarded(this, &TfrmPrincipioAtivo::SpeedButton2Click));
}

TfrmPrincipioAtivo::~TfrmPrincipioAtivo()
{
    FormDestroy();
}

void TfrmPrincipioAtivo::FormCreate()
{
    AbreLista();
}

void TfrmPrincipioAtivo::LocPrincipioAtivoChange()
{
    Localiza();
}

void TfrmPrincipioAtivo::grdPrincipioAtivoDblClick()
{
    Consulta();
}

void TfrmPrincipioAtivo::grdPrincipioAtivoKeyPress(QChar key)
{
    if (key == QChar(13)) {
        Consulta();
    }
}

void TfrmPrincipioAtivo::SpeedButton2Click()
{
    closeChild();
}

void TfrmPrincipioAtivo::FormDestroy()
{
    // Lets code that tests the pointer see that the window is gone.
    frmPrincipioAtivo = nullptr;
}
