#include "backup/launch_request.h"

#include "platform/folder_paths.h"
#include "rc/json_string.h"

namespace {

// The exclusion keeps the separator rule it always had: "/" where it has "\".
QString patternValue(QString text) {
    return jsonString(text.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// The daemon reads absolute times in RFC 3339.
QString ageValue(const QDateTime& time) {
    return jsonString(time.toUTC().toString(Qt::ISODate));
}

QString timeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

QString localFolderFs(const QString& folder) {
    return QStringLiteral(":local,links:") + daemonLocalPath(folder);
}

QString remoteDestination(const QString& destinoremoto, const QString& folder) {
    return destinoremoto + accountFolderPath(folder);
}

std::vector<CopyPass> copyPasses(const std::optional<QDateTime>& since) {
    if (!since)
        return {CopyPass{}};
    return {CopyPass{CopyPass::Files::ModifiedBefore, *since},
            CopyPass{CopyPass::Files::ModifiedSince, *since}};
}

QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude,
                        const CopyPass& pass) {
    const QString rules = exclude.isEmpty() ? QString() : patternValue(exclude);
    QString age;
    if (pass.files == CopyPass::Files::ModifiedBefore)
        age = QStringLiteral(",\"MinAge\":") + ageValue(pass.since);
    else if (pass.files == CopyPass::Files::ModifiedSince)
        age = QStringLiteral(",\"MaxAge\":") + ageValue(pass.since);
    // Without a size to trust, what the call takes is sent unconditionally.
    const QString sendAll = pass.files == CopyPass::Files::ModifiedBefore
                                ? QString()
                                : QStringLiteral(",\"_config\":{\"IgnoreTimes\":true}");
    return QStringLiteral("{\"srcFs\":") + jsonString(localFolderFs(folder)) +
           QStringLiteral(",\"dstFs\":") + jsonString(destination) +
           QStringLiteral(",\"_async\":true,\"createEmptySrcDirs\":true,\"exclude\":") +
           patternValue(exclude) + QStringLiteral(",\"_filter\":{\"ExcludeRule\":[") + rules +
           QStringLiteral("]") + age + QStringLiteral("}") + sendAll + QStringLiteral("}");
}

QString reportHeader(int folderCount) {
    return QStringLiteral("Numero de trabajos: ") + QString::number(folderCount);
}

QString jobLine(int ordinal, const QString& folder) {
    return QString::number(ordinal) + QStringLiteral(".- Haciendo sync/copy de ") + folder;
}

QString modifiedFilesJobLine(int ordinal, const QDateTime& since) {
    return QString::number(ordinal) + QStringLiteral(".- Reenviando lo modificado desde el ") +
           timeText(since);
}

QString modifiedFilesCaption(const QString& folder, const QDateTime& since) {
    return folder + QStringLiteral(" (modificado desde el ") + timeText(since) + u')';
}

QString jobPlaceholder(const QString& jobId) {
    return QStringLiteral("%jobid:") + jobId + QLatin1Char('%');
}

QString refusedJobLine(const QString& reason) {
    return QStringLiteral("Error: la copia no se pudo iniciar: ") + reason;
}
