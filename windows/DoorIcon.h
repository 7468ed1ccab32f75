#pragma once

#include <QIcon>

class QToolButton;

/// The 16 × 16 open-door picture of the "Fechar" buttons, with its greyed twin for the disabled state.
QIcon doorIcon();

/// The look of every "Fechar": flat, taking no focus, the door left of the caption.
void formataFechar(QToolButton* button);
