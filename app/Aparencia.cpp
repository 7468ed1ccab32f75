#include "Aparencia.h"

#include "SkinData.h"
#include "SkinStyle.h"
#include "TraducaoQt.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QStyle>

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

/// Debian's fonts-wine keeps an outline Tahoma in a folder that fontconfig does not scan. Only its regular face is
/// taken: Wine's tahomabd.ttf calls itself bold but has regular strokes, so bold text would look regular, whereas
/// from the regular face alone the font engine draws bold with heavier strokes.
void registraTahoma()
{
    if (QFontDatabase::hasFamily(kTahoma)) {
        return;
    }
    const QStringList folders = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("wine/fonts"), QStandardPaths::LocateDirectory);
    for (const QString& folder : folders) {
        const QString file = QDir(folder).filePath(QStringLiteral("tahoma.ttf"));
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) {
            return;
        }
    }
}

/// The kinds of window whose background the skin may paint.
const char* const kJanelas[] = {"QMainWindow", "QMdiArea", "QDialog", "QMdiSubWindow"};

} // namespace

namespace Aparencia {

void prepara(QApplication& app, TSkinData& skin)
{
    registraTahoma();
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), kTahoma);
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QApplication::setFont(QFont(kTahoma, 8));
    carregaTraducaoQt(app);

    QObject::connect(&skin, &TSkinData::styleSheetChanged, &app, [&skin] { aplicaSkin(skin); });
    aplicaSkin(skin);
}

void aplicaSkin(const TSkinData& skin)
{
    QStyle* current = QApplication::style();
    if (const auto* skinned = qobject_cast<const TSkinStyle*>(current)) {
        current = skinned->baseStyle();
    }
    // Without a skin the program's style draws as the platform's does.
    QApplication::setStyle(new TSkinStyle(skin, current->name()));
    for (const char* kind : kJanelas) {
        QPalette palette = QApplication::palette();
        const QColor background = TSkinStyle::color(skin, QLatin1String(kind), QStringLiteral("background-color"));
        if (background.isValid()) {
            palette.setColor(QPalette::All, QPalette::Window, background);
        }
        QApplication::setPalette(palette, kind);
    }
}

} // namespace Aparencia
