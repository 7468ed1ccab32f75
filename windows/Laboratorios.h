#pragma once

#include "LookupForm.h"

/// The laboratories window: every laboratory by name; a row drills down into the laboratory's products.
class TfrmLaboratorios : public TLookupForm
{
    Q_OBJECT

public:
    TfrmLaboratorios();
    ~TfrmLaboratorios() override;

    void FormCreate();
    void LocLabChange();
    void grdLaboratoriosDblClick();
    void grdLaboratoriosKeyPress(QChar key);

private:
    void FormDestroy();
};

/// The laboratories window while it exists.
extern TfrmLaboratorios* frmLaboratorios;
