#pragma once

#include <QIcon>

/// The 16 × 16 open-door picture of the "Fechar" buttons, with its greyed twin for the disabled state.
QIcon doorIcon();
