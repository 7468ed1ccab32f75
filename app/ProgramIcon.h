#pragma once

#include <QIcon>

/// The program's own icon (a capsule on a dark blue tile), drawn at every size a desktop asks for.
QIcon programIcon();
