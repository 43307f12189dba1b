#include "backup/launch_request.h"

QString remoteDestination(const QString& destinoremoto, const QString& folder) {
    QString path = folder;
    path.remove(QLatin1Char(':'));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return destinoremoto + path;
}

bool breaksCopyRequest(const QString& value) {
    for (QChar c : value)
        if (c == QLatin1Char('"') || c.unicode() < 0x20)
            return true;
    return false;
}

QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude) {
    return QStringLiteral("{\"srcFs\":\"%1\",\"dstFs\":\"%2\",\"_async\":%3,\"exclude\":\"%4\"}")
        .arg(folder, destination, QStringLiteral("true"), exclude);
}

QString reportHeader(int folderCount) {
    return QStringLiteral("Numero de trabajos: ") + QString::number(folderCount);
}

QString jobLine(int ordinal, const QString& folder) {
    return QString::number(ordinal) + QStringLiteral(".- Haciendo sync/copy de ") + folder;
}

QString jobPlaceholder(const QString& jobId) {
    return QStringLiteral("%jobid:") + jobId + QLatin1Char('%');
}
