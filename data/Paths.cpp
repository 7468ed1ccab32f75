#include "Paths.h"

QString localPath(const QString& formed)
{
#ifdef Q_OS_WIN
    return formed;
#else
    QString path = formed;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}
