#include "SkinData.h"

#include "Paths.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

void TSkinData::setActive(bool active)
{
    QString styleSheet;
    if (active) {
        const QString path = localPath(m_skinFile);
        if (QFileInfo(path).isFile()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw std::runtime_error(QStringLiteral("Cannot read skin file \"%1\": %2")
                                             .arg(m_skinFile, file.errorString())
                                             .toStdString());
            }
            styleSheet = QString::fromUtf8(file.readAll());
        } else if (QFileInfo::exists(path)) {
            throw std::runtime_error(QStringLiteral("Cannot read skin file \"%1\"").arg(m_skinFile).toStdString());
        }
    }
    m_active = active;
    if (styleSheet != m_styleSheet) {
        m_styleSheet = styleSheet;
        emit styleSheetChanged(m_styleSheet);
    }
}
