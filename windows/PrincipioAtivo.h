#pragma once

#include "LookupForm.h"

/// The active-ingredient window: every ingredient by name; a row drills down into the products that
/// contain it.
class TfrmPrincipioAtivo : public TLookupForm
{
    Q_OBJECT

public:
    TfrmPrincipioAtivo();
    ~TfrmPrincipioAtivo() override;

    void FormCreate();
    void LocPrincipioAtivoChange();
    void grdPrincipioAtivoDblClick();
    void grdPrincipioAtivoKeyPress(QChar key);
    void SpeedButton2Click();

private:
    void FormDestroy();
};

/// The active-ingredient window while it exists.
extern TfrmPrincipioAtivo* frmPrincipioAtivo;
