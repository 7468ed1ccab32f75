#include "DefaultErrorHandler.h"

#include "DatabaseError.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

QString applicationTitle()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}

void showDefaultError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), message, QMessageBox::Ok);
    box.exec();
}

void showDefaultError(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error)) {
        showDefaultError(db->userMessage());
    } else {
        showDefaultError(QString::fromUtf8(error.what()));
    }
}

void showInformation(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.exec();
}
