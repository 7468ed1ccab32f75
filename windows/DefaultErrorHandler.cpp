/*
 * Puts errors and notices into modal boxes that share the application title. An exception is first
 * tested for being a database error: that kind brings a user message, details and sometimes a
 * login note, while others show their what() text as UTF-8.
 */
#include "DefaultErrorHandler.h"

#include "DatabaseError.h"
#include "DataModule.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

QString applicationTitle()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // For a program file STOCK.exe this gives "Stock"; the first letter keeps its case, so
    // stock.exe stays "stock".
    return name.left(1) + name.mid(1).toLower();
}

namespace {

void showError(const QString& message, const QString& details)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), message, QMessageBox::Ok);
    box.setDetailedText(details);
    box.exec();
}

} // namespace

void showDefaultError(const QString& message)
{
    showError(message, QString());
}

void showDefaultError(const std::exception& error)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&error);
    if (!db) {
        showDefaultError(QString::fromUtf8(error.what()));
        return;
    }
    // Portuguese in the box; the engine's own text is in the log, and here only where no sentence says more.
    QString message = db->userMessage();
    const DatabaseError::Kind kind = db->kind();
    // DM may be null, so it is tested before the login note is asked for; an empty note adds no
    // trailing blank.
    if (DM && (kind == DatabaseError::Kind::PermissionRefused || kind == DatabaseError::Kind::LoginRefused)) {
        const QString login = DM->loginNote();
        if (!login.isEmpty()) {
            message += QLatin1Char(' ') + login;
        }
    }
    showError(message, db->details());
}

void showInformation(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.exec();
}
