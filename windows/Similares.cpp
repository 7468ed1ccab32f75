/*
 * Sets up the shared lookup form for similar drugs: kSimilares supplies the list's query, columns
 * and drill-down SQL, and the handlers pass the widgets' signals on to base class calls. That SQL
 * ends inside an open parenthesis, so a drug's code and the closing parenthesis must follow it.
 * The constructor only connects signals; FormCreate opens the list.
 */
#include "Similares.h"

#include "DataModule.h"
#include "DBGrid.h"

#include <QLineEdit>
#include <QToolButton>

TfrmSimilares* frmSimilares = nullptr;

namespace {

// The second column shows the similar drug's laboratory, empty for one without a laboratory.
const TLookupKind kSimilares{
    QStringLiteral("frmSimilares"),
    QStringLiteral("Similares"),
    QSize(459, 385),
    &TDM::qrSimilares,
    QStringLiteral("SIM_NOME"),
    QStringLiteral("SIM_CODIGO"),
    QStringLiteral("Produtos Zelquimo - Similar/Ref.: "),
    TDM::sqlProdutosCabecalho() + QStringLiteral("Inner Join produto_similar on (produto_similar.psi_codigo_pro = "
                                                 "produto.pro_codigo) Where (produto_similar.psi_codigo_sim = "),
    QStringLiteral("LocSimilar"),
    245,
    390,
    QStringLiteral("grade"),
    {{QStringLiteral("SIM_NOME"), QStringLiteral("Similares")},
     {QStringLiteral("LAB_NOME"), QStringLiteral("Laboratório")}},
    {306, 128},
};

} // namespace

// The base must be built from kSimilares before its accessors are used below.
TfrmSimilares::TfrmSimilares() : TLookupForm(kSimilares)
{
    connect(searchBox(), &QLineEdit::textChanged, this, guarded(this, &TfrmSimilares::LocSimilarChange));
    connect(grid(), &DBGrid::dblClicked, this, guarded(this, &TfrmSimilares::gradeDblClick));
    connect(grid(), &DBGrid::keyPressed, this, guarded(this, &TfrmSimilares::gradeKeyPress));
    connect(fecharButton(), &QToolButton::clicked, this, guarded(this, &TfrmSimilares::SpeedButton2Click));
}

TfrmSimilares::~TfrmSimilares()
{
    // Clears the global before the base part is destroyed, so it never points to a half-destroyed
    // window.
    FormDestroy();
}

void TfrmSimilares::FormCreate()
{
    AbreLista();
}

void TfrmSimilares::LocSimilarChange()
{
    Localiza();
}

void TfrmSimilares::gradeDblClick()
{
    Consulta();
}

void TfrmSimilares::gradeKeyPress(QChar key)
{
    // Character 13 is Enter's carriage return; other keys do nothing here.
    if (key == QChar(13)) {
        Consulta();
    }
}

void TfrmSimilares::SpeedButton2Click()
{
    closeChild();
}

void TfrmSimilares::FormDestroy()
{
    frmSimilares = nullptr;
}
