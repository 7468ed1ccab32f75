#pragma once

#include "ChildForm.h"

#include <memory>

namespace Ui {
class TfrmClassTerapeutica;
}

/// The therapeutic classification window: the action groups above, the subgroups of the current group
/// below; a double-click on a subgroup drills down into its products.
class TfrmClassTerapeutica : public TChildForm
{
    Q_OBJECT

public:
    TfrmClassTerapeutica();
    ~TfrmClassTerapeutica() override;

    void FormCreate();
    void GradeDblClick();
    void SpeedButton2Click();

protected:
    void FormClose() override;

private:
    void FormDestroy();

    std::unique_ptr<Ui::TfrmClassTerapeutica> m_ui;
};

/// The therapeutic classification window while it exists.
extern TfrmClassTerapeutica* frmClassTerapeutica;
