#include "Aparencia.h"

#include "SkinData.h"
#include "SkinStyle.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStyle>
#include <QTranslator>

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

/// Debian's fonts-wine keeps an outline Tahoma (regular and bold) in a folder that fontconfig does not scan.
void registraTahoma()
{
    if (QFontDatabase::hasFamily(kTahoma)) {
        return;
    }
    const QStringList folders = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("wine/fonts"), QStandardPaths::LocateDirectory);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("tahoma*.ttf")}, QDir::Files)) {
            QFontDatabase::addApplicationFont(dir.filePath(file));
        }
        if (QFontDatabase::hasFamily(kTahoma)) {
            return;
        }
    }
}

void carregaTraducaoQt(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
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
