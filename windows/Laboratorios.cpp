/*
 * Supplies the laboratory values and event handlers for the shared lookup window, which does the
 * listing, searching and drill-down. The constructor only wires signals; the list is loaded by
 * FormCreate, which it does not call.
 */
#include "Laboratorios.h"

#include "DataModule.h"
#include "DBGrid.h"

#include <QLineEdit>

TfrmLaboratorios* frmLaboratorios = nullptr;

namespace {

// The base class keeps a reference to this object, so it must outlive the window. A row with code
// 12 ends its product text in "Where (Produto.pro_codigo_lab = 12) Order By Produto.pro_nome".
const TLookupKind kLaboratorios{
    QStringLiteral("frmLaboratorios"),
    QStringLiteral("Laboratórios"),
    QSize(354, 385),
    &TDM::qrLaboratorios,
    QStringLiteral("LAB_NOME"),
    QStringLiteral("LAB_CODIGO"),
    QStringLiteral("Produtos Zelquimo - Lab. "),
    TDM::sqlProdutosCabecalho() + QStringLiteral("Where (Produto.pro_codigo_lab = "),
    QStringLiteral("LocLab"),
    281,
    0,
    QStringLiteral("grdLaboratorios"),
    {{QStringLiteral("LAB_NOME"), QStringLiteral("Laboratórios")}},
    {331},
};

} // namespace

TfrmLaboratorios::TfrmLaboratorios() : TLookupForm(kLaboratorios)
{
    connect(searchBox(), &QLineEdit::textChanged, this, guarded(this, &TfrmLaboratorios::LocLabChange));
    connect(grid(), &DBGrid::dblClicked, this, guarded(this, &TfrmLaboratorios::grdLaboratoriosDblClick));
    connect(grid(), &DBGrid::keyPressed, this, guarded(this, &TfrmLaboratorios::grdLaboratoriosKeyPress));
}

TfrmLaboratorios::~TfrmLaboratorios()
{
    FormDestroy();
}

void TfrmLaboratorios::FormCreate()
{
    AbreLista();
}

void TfrmLaboratorios::LocLabChange()
{
    Localiza();
}

void TfrmLaboratorios::grdLaboratoriosDblClick()
{
    Consulta();
}

void TfrmLaboratorios::grdLaboratoriosKeyPress(QChar key)
{
    // Character 13 is the carriage return, so Enter acts like a double click.
    if (key == QChar(13)) {
        Consulta();
    }
}

void TfrmLaboratorios::FormDestroy()
{
    frmLaboratorios = nullptr;
}
