#pragma once

class QApplication;
class TSkinData;

/// The program's look, set up once at start, before any window shows:
/// - the fonts that the forms name: Tahoma (Debian's Wine fonts hold one where the system has none), "MS Sans
///   Serif" drawn in Tahoma and "Courier New" in Liberation Mono, and Tahoma 8 pt for what names no font;
/// - Qt's own texts (context menus, window menus, buttons) in Brazilian Portuguese;
/// - the skin: each time `skin` loads a file, its colours and borders are drawn by the program's style.
namespace Aparencia {

void prepara(QApplication& app, TSkinData& skin);

/// The look that the skin's text gives, or the standard look when it is empty.
void aplicaSkin(const TSkinData& skin);

} // namespace Aparencia
