#pragma once

#include "ChildForm.h"

#include <memory>

class QAbstractButton;
class Query;

namespace Ui {
class TfrmProdutos;
}

/// The products window: the product list with the details and presentations of the current product,
/// and the window every lookup drills down into.
class TfrmProdutos : public TChildForm
{
    Q_OBJECT

public:
    TfrmProdutos();
    ~TfrmProdutos() override;

    /// The one-line SQL text of the list on show.
    QString SqlProdutos;
    /// The pathology last drilled into from the pathologies window (its code as text, its description).
    QString CodPatologia;
    QString DescPatologia;

    /// The head of every list text, ending in a blank: every product joined to its laboratory.
    static const QString kSqlCabecalho;
    /// The tail of every list text.
    static const QString kSqlOrdem;
    /// The list's default text: every product by name (the head followed directly by the tail).
    static const QString kSqlTodos;
    static const QString kCaptionGeral;

    void FormCreate();
    /// Reloads the list from SqlProdutos, then the details.
    void AtualizaProdutos();
    /// Reloads the details and presentations of the current product.
    void AtualizaDetalhes();

    QAbstractButton* btnPatologias() const;
    /// The query the presentations grid shows: with EAN, class and price when the database holds prices.
    Query& apresentacoes();

    void LocProdutoChange();
    /// Enter in the search box, as a bar-code scanner ends a code: a valid GTIN finds its presentation.
    void LocProdutoReturnPressed();
    void DBGrid1CellClick();
    void DBGrid1KeyUp();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void btnPatologiasClick();

protected:
    void FormClose() override;

private:
    void FormDestroy();
    /// Reads whether the database holds prices; with them the presentations grid gets its price columns.
    void MostraPrecos();
    /// Shows the product and presentation that carry ean, from the full list when the one on show lacks it.
    void LocalizaCodigoBarras(const QString& ean);

    std::unique_ptr<Ui::TfrmProdutos> m_ui;
};

/// The products window while it exists.
extern TfrmProdutos* frmProdutos;
