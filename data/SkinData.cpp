#include "SkinData.h"

#include "BoundedFile.h"

void TSkinData::setActive(bool active)
{
    QString styleSheet;
    if (active) {
        // Throws FileReadError, naming the file as formed, when it is there but not a small regular file.
        if (const auto file = readBoundedFile(m_skinFile)) {
            styleSheet = QString::fromUtf8(file->content);
        }
    }
    m_active = active;
    if (styleSheet != m_styleSheet) {
        m_styleSheet = styleSheet;
        emit styleSheetChanged(m_styleSheet);
    }
}
