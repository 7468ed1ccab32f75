#pragma once

#include "LookupForm.h"

/// The pathologies window: a searchable list of pathologies that drills down into products and, from
/// the products window, lists the pathologies related to the one last chosen.
class TfrmPatologias : public TLookupForm
{
    Q_OBJECT

public:
    TfrmPatologias();
    ~TfrmPatologias() override;

    void FormCreate();
    /// The related list of the products window's "Patologias Relacionadas": caption, list and show.
    void MostraRelacionadas(const QString& codPatologia, const QString& descPatologia);

    void SpeedButton1Click();
    void LocPatChange();
    void grdPatologiasDblClick();
    void grdPatologiasKeyPress(QChar key);

protected:
    void FormClose() override;

private:
    void FormDestroy();
    void CarregaLista(const QString& sql);
};

/// The pathologies window while it exists.
extern TfrmPatologias* frmPatologias;
