/*
 * Builds one icon from eight PNG resources, 16 to 256 pixels square.
 */
#include "ProgramIcon.h"

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/zelquimo/icons/zelquimo-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
