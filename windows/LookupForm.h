#pragma once

#include "ChildForm.h"
#include "QueryModel.h"

#include <functional>
#include <QList>
#include <QSize>
#include <QString>

class DBGrid;
class QFrame;
class QLineEdit;
class QToolButton;
class Query;
class TDM;

/// What makes one lookup window different from another: its window, its query and the values that its
/// drill-down gives the products window.
struct TLookupKind
{
    QString name; ///< window name, as the main window tells its children apart
    QString caption;
    QSize clientSize;
    Query TDM::*query;
    QString nameField;
    QString codeField;
    QString captionPrefix; ///< ends in a blank; the row's name follows
    QString sqlPrefix;     ///< the product-list text up to the blank after "= "; the row's code follows
    QString searchBox;
    int searchWidth;
    int fecharLeft; ///< 0: no "Fechar" button
    QString grid;
    QList<QueryModel::Column> columns;
    QList<int> widths;
};

/// A window that lists one query of the data module, moves through it as the user types the beginning of
/// a name, and drills down from its current row into the products window. Kinds add only their values
/// and their named handlers.
class TLookupForm : public TChildForm
{
    Q_OBJECT

public:
    /// Closes the product-list text of every drill-down, after the pasted code.
    static const QString kSqlSufixo;

    /// What a drill-down gives the products window for the lookup's current row.
    struct Destino
    {
        QString caption;
        QString sql;
    };

    /// The drill-down entry of the products window: nothing at all, and false, when `lista` has no rows;
    /// otherwise `lookup` asks the main window for the products window (productsRequested), which is shown, takes the
    /// caption and text that `daLinha` reads from the current row, and reloads. An error in the reload leaves caption
    /// and text set and goes to the caller.
    static bool EntraProdutos(TChildForm& lookup, const Query& lista, const std::function<Destino()>& daLinha);
    /// A drill-down as most lookups end it: the products window comes to the front, then `lookup` is
    /// minimised.
    static void ConsultaProdutos(TChildForm& lookup, const Query& lista, const std::function<Destino()>& daLinha);

protected:
    explicit TLookupForm(const TLookupKind& kind);

    Query& query() const;
    QFrame* header() const { return m_header; }
    QLineEdit* searchBox() const { return m_search; }
    DBGrid* grid() const { return m_grid; }
    /// Null for a kind without one.
    QToolButton* fecharButton() const { return m_fechar; }

    /// This kind's caption and product-list text for the current row.
    Destino DestinoDaLinha() const;

    void AbreLista();
    void Localiza();
    void Consulta();
    void FormClose() override;
    /// A list whose load failed (the server was down) loads again.
    void FormShowAgain() override;
    /// A lookup brought back is searched again: its search box, with the text selected so that the next
    /// letters replace it.
    QWidget* focoAoVoltar() override;

private:
    const TLookupKind& m_kind;
    QFrame* m_header;
    QLineEdit* m_search;
    QToolButton* m_fechar = nullptr;
    DBGrid* m_grid;
};
