#include "platform/damaged_file.h"

#include <QDateTime>
#include <QFile>

// Tries the plain stamped name first, then "-2", "-3" and so on.
QString setDamagedFileAside(const QString& path, QString* errorText) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".danado-") + stamp;
    QString aside = base;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    QFile file(path);
    // QFile's rename does not overwrite, so a file that took the name after the check above is
    // kept and the call fails.
    if (!file.rename(aside)) {
        if (errorText)
            *errorText = file.errorString();
        return {};
    }
    return aside;
}
