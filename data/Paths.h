#pragma once

#include <QString>

/// The program forms paths as Windows writes them, with a backslash before each name; this turns a formed
/// path into the one the operating system opens (on Linux every backslash becomes '/').
QString localPath(const QString& formed);
