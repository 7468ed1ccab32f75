#pragma once

#include "ChildForm.h"
#include "Query.h"

#include <memory>

class DBGrid;
class QLabel;
class QToolButton;

/// The presentations equivalent to one of the products window's (the same ingredients, strength and form),
/// cheapest per unit first; choosing one shows it in the products window.
class TfrmEquivalentes : public TChildForm
{
    Q_OBJECT

public:
    TfrmEquivalentes();
    ~TfrmEquivalentes() override;

    void FormCreate();
    /// Lists the equivalents of the presentation (APR_CODIGO_DOSAVIA), that one among them and current.
    void MostraEquivalentes(qint32 apresentacao);
    /// The chosen row's product and presentation go to the products window, and this window closes.
    void EscolheAtual();

    DBGrid* grade() const { return m_grade; }
    /// The presentation's group, and the group's presentations (parameters pCodApresentacao, pGrupo and, with
    /// prices, pCodAliquota). They belong to the data module and outlive the window, so a window opened again
    /// finds them compiled.
    Query& qrGrupo() { return m_grupo; }
    Query& qrEquivalentes() { return m_equivalentes; }
    /// The one line shown instead of the list, or an empty text.
    QString aviso() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormDestroy();

    // The data module's, compiled once for every window made after the first (see consultas()).
    Query& m_grupo;
    Query& m_equivalentes;
    DBGrid* m_grade = nullptr;
    QLabel* m_aviso = nullptr;
    QToolButton* m_fechar = nullptr;
    qint32 m_atual = 0;
    bool m_comPrecos = false;
};

/// The equivalents window while it exists.
extern TfrmEquivalentes* frmEquivalentes;
