#pragma once

#include "ChildForm.h"

#include <memory>
#include <QList>
#include <QPair>
#include <QPointer>

class QAbstractButton;
class Query;
struct BuscaProdutos;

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
    /// The caption of a search, before the text searched.
    static const QString kCaptionBusca;

    void FormCreate();
    /// Reloads the list from SqlProdutos, then the details.
    void AtualizaProdutos();
    /// Reloads the details and presentations of the current product.
    void AtualizaDetalhes();

    QAbstractButton* btnPatologias() const;
    /// The query the presentations grid shows: with EAN, class and price when the database holds prices.
    Query& apresentacoes();

    void LocProdutoChange();
    /// Enter in the search box, as a bar-code scanner ends a code: a valid GTIN finds its presentation; an
    /// unknown or misread code is said in the details strip and the presentations grid. Digits of a
    /// registration (9 or 13) or GGREM (15) code list the products that have it; any other text lists the
    /// products where each of its words begins a word of the name, an ingredient or the laboratory.
    void LocProdutoReturnPressed();
    /// The bar code that a text ends in, as a scanner types it after whatever the box held: its last run of
    /// at least 8 digits (a valid GTIN inside a longer run when one ends it); empty when the text ends in
    /// no such run, which makes it a name.
    static QString codigoDigitado(const QString& text);
    void DBGrid1CellClick();
    void DBGrid1KeyUp();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void btnPatologiasClick();
    /// F6, or Enter or a double-click on a presentation: the equivalents window for the current presentation.
    void AbreEquivalentes();
    /// Shows the product with that presentation current, from the full list when the one on show lacks it.
    void MostraApresentacao(qint32 produto, qint32 apresentacao);

protected:
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormDestroy();
    /// Reads whether the database holds prices; with them the presentations grid gets its price columns.
    void MostraPrecos();
    /// Shows the product and presentation that carry ean, from the full list when the one on show lacks it.
    void LocalizaCodigoBarras(const QString& ean);
    /// Empties the details strip and the presentations grid and says why there: no product is on show.
    void MostraAviso(const QString& aviso);
    /// The focus goes to the search box with its text selected, so that what is typed next replaces it.
    void VoltaAoLocalizar();
    /// Lists what busca finds under the caption of a search for texto; false, and nothing changed, when it
    /// finds nothing.
    bool MostraBusca(const BuscaProdutos& busca, const QString& texto);

    // What the database offers the searches by word and by registration (a database made before them lacks
    // their tables).
    bool m_temPalavras = false;
    bool m_temRegistros = false;
    // The list text of the search on show and its parameters, set again whenever that text is reloaded.
    QString m_sqlBusca;
    QList<QPair<QString, QString>> m_parametrosBusca;
    // Whether a search finds anything, before the list changes. The data module owns it: at the program's end
    // the module goes first, with its connection.
    QPointer<Query> m_qrProva;

    std::unique_ptr<Ui::TfrmProdutos> m_ui;
};

/// The products window while it exists.
extern TfrmProdutos* frmProdutos;
