#pragma once

#include "LookupForm.h"

/// The similar-drugs window: every similar (reference) drug by name; a row drills down into the products
/// that it is similar to.
class TfrmSimilares : public TLookupForm
{
    Q_OBJECT

public:
    TfrmSimilares();
    ~TfrmSimilares() override;

    void FormCreate();
    void LocSimilarChange();
    void gradeDblClick();
    void gradeKeyPress(QChar key);
    void SpeedButton2Click();

private:
    void FormDestroy();
};

/// The similar-drugs window while it exists.
extern TfrmSimilares* frmSimilares;
