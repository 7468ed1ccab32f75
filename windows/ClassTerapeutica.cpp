/*
 * Shows two stacked grids over queries of the shared data module, groups above and subgroups
 * below, and turns a double-click on a subgroup into a product lookup. The constructor binds the
 * grids while building the window; FormCreate then opens the groups query, and FormClose closes
 * it. The lookup takes its caption and SQL from the current rows of both queries, so the grids'
 * positions are its only input.
 */
#include "ClassTerapeutica.h"

#include "DataModule.h"
#include "DoorIcon.h"
#include "LookupForm.h"
#include "ui_ClassTerapeutica.h"

TfrmClassTerapeutica* frmClassTerapeutica = nullptr;

namespace {

const QString kCaptionPrefixo = QStringLiteral("Produtos Zelquimo - Sub Ação Tera. ");
// The subgroup's code follows the first piece, the group's code the second: a subgroup is known only
// by both.
const QString kSqlSubgrupo =
    TDM::sqlProdutosCabecalho() + QStringLiteral("Inner Join produto_subgrupo on (produto_subgrupo.psu_codigo_pro "
                                                 "= produto.pro_codigo) Where (produto_subgrupo.psu_codigo_sat = ");
const QString kSqlGrupo = QStringLiteral("and (produto_subgrupo.psu_codigo_gat = ");

} // namespace

TfrmClassTerapeutica::TfrmClassTerapeutica()
    : TChildForm(QStringLiteral("frmClassTerapeutica"), QSize(425, 424), false), m_ui(new Ui::TfrmClassTerapeutica)
{
    m_ui->setupUi(this);
    setBackgroundRole(QPalette::Button);
    formataFechar(m_ui->SpeedButton2);

    // The groups grid shows no title row; its title is never seen.
    m_ui->grdLaboratorios->setQuery(DM->qrClassTera,
                                    {{QStringLiteral("GAT_NOME"), QStringLiteral("Ações Terapêuticas")}}, {402});
    m_ui->grdLaboratorios->setTitleVisible(false);
    m_ui->grdLaboratorios->setColumnsResizable(true);
    m_ui->Grade->setQuery(DM->qrSubClassTera,
                          {{QStringLiteral("SAT_NOME"), QStringLiteral("Sub-Grupo Ação Terapêutica")}}, {401});
    m_ui->Grade->setColumnsResizable(true);
    // The two heights and the handle add up to the form's 424 pixels: with a 5-pixel handle the
    // lower grid gets 242.
    m_ui->Splitter1->setSizes({177, 424 - 177 - m_ui->Splitter1->handleWidth()});
    m_ui->grdLaboratorios->setFocus();

    connect(m_ui->Grade, &DBGrid::dblClicked, this, guarded(this, &TfrmClassTerapeutica::GradeDblClick));
    connect(m_ui->SpeedButton2, &QToolButton::clicked, this, guarded(this, &TfrmClassTerapeutica::SpeedButton2Click));
}

TfrmClassTerapeutica::~TfrmClassTerapeutica()
{
    // Runs before the members and child widgets are destroyed, however the window comes to its
    // end.
    FormDestroy();
}

void TfrmClassTerapeutica::FormCreate()
{
    // Called once the window is already on show, so a failed open leaves it standing with its
    // grids bound.
    DM->qrClassTera.open();
}

void TfrmClassTerapeutica::GradeDblClick()
{
    // The lambda captures nothing: it reads both current rows through DM at the moment it is
    // called.
    TLookupForm::ConsultaProdutos(*this, DM->qrSubClassTera, [] {
        const Query& subgrupo = DM->qrSubClassTera;
        // With SAT_CODIGO 7 and GAT_CODIGO 3 the conditions read psu_codigo_sat = 7) and
        // (produto_subgrupo.psu_codigo_gat = 3, and kSqlSufixo follows directly.
        return TLookupForm::Destino{
            kCaptionPrefixo + subgrupo.fieldText(QStringLiteral("SAT_NOME")),
            kSqlSubgrupo + subgrupo.fieldText(QStringLiteral("SAT_CODIGO")) + QStringLiteral(") ") + kSqlGrupo +
                DM->qrClassTera.fieldText(QStringLiteral("GAT_CODIGO")) + TLookupForm::kSqlSufixo};
    });
}

void TfrmClassTerapeutica::SpeedButton2Click()
{
    // Takes the same path as the close box, so FormClose runs here too.
    closeChild();
}

void TfrmClassTerapeutica::FormClose()
{
    // The subgroups stay open: only the data module's follow-up of the groups closes them.
    DM->qrClassTera.close();
}

void TfrmClassTerapeutica::FormDestroy()
{
    // Cleared here and not in FormClose, because the closed window lives on until the event loop
    // frees it.
    frmClassTerapeutica = nullptr;
}
