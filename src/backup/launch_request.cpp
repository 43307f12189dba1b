#include "backup/launch_request.h"

#include "rc/json_string.h"

namespace {

// Every request to the daemon carries "/" where a folder has "\".
QString requestValue(QString text) {
    return jsonString(text.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

} // namespace

QString remoteDestination(const QString& destinoremoto, const QString& folder) {
    QString path = folder;
    path.remove(QLatin1Char(':'));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return destinoremoto + path;
}

QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude) {
    const QString rules = exclude.isEmpty() ? QString() : requestValue(exclude);
    return QStringLiteral("{\"srcFs\":") + requestValue(folder) + QStringLiteral(",\"dstFs\":") +
           requestValue(destination) + QStringLiteral(",\"_async\":true,\"exclude\":") +
           requestValue(exclude) + QStringLiteral(",\"_filter\":{\"ExcludeRule\":[") + rules +
           QStringLiteral("]}}");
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

QString refusedJobLine(const QString& reason) {
    return QStringLiteral("Error: la copia no se pudo iniciar: ") + reason;
}
