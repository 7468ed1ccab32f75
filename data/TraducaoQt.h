#pragma once

class QCoreApplication;

/// Installs Qt's own Brazilian Portuguese texts (qtbase_pt_BR from Qt's translations folder) into app, so what the
/// toolkit writes itself (context menus, buttons, a command line's help) is in the program's language; without
/// the file the toolkit's texts stay in English.
void carregaTraducaoQt(QCoreApplication& app);
