#include "DefaultErrorHandler.h"

#include "DatabaseError.h"

#include <QApplication>
#include <QMessageBox>

void showDefaultError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok);
    box.exec();
}

void showDefaultError(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error)) {
        showDefaultError(db->message());
    } else {
        showDefaultError(QString::fromUtf8(error.what()));
    }
}
