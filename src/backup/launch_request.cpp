#include "backup/launch_request.h"

#include "platform/folder_paths.h"
#include "rc/json_string.h"

#include <QStringList>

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
    return {CopyPass{CopyPass::Files::ModifiedSince, *since},
            CopyPass{CopyPass::Files::BySize, {}}};
}

QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude,
                        const CopyPass& pass, const QString& backupDir) {
    const QString rules = exclude.isEmpty() ? QString() : patternValue(exclude);
    const bool modifiedSince = pass.files == CopyPass::Files::ModifiedSince;
    const QString age =
        modifiedSince ? QStringLiteral(",\"MaxAge\":") + ageValue(pass.since) : QString();
    // Without a size to trust, what the call takes is sent unconditionally.
    QStringList options;
    if (pass.files != CopyPass::Files::BySize)
        options << QStringLiteral("\"IgnoreTimes\":true");
    if (!backupDir.isEmpty())
        options << QStringLiteral("\"BackupDir\":") + jsonString(backupDir);
    const QString sendAll = options.isEmpty()
                                ? QString()
                                : QStringLiteral(",\"_config\":{") + options.join(u',') + u'}';
    return QStringLiteral("{\"srcFs\":") + jsonString(localFolderFs(folder)) +
           QStringLiteral(",\"dstFs\":") + jsonString(destination) +
           QStringLiteral(",\"_async\":true,\"createEmptySrcDirs\":true,\"exclude\":") +
           patternValue(exclude) + QStringLiteral(",\"_filter\":{\"ExcludeRule\":[") + rules +
           QStringLiteral("]") + age + QStringLiteral("}") + sendAll + QStringLiteral("}");
}

QString reportHeader(int folderCount) {
    return QStringLiteral("Numero de trabajos: ") + QString::number(folderCount);
}

QString jobLine(int ordinal, const QString& folder, const CopyPass& pass) {
    return QString::number(ordinal) + QStringLiteral(".- Haciendo sync/copy de ") +
           jobCaption(folder, pass);
}

QString jobCaption(const QString& folder, const CopyPass& pass) {
    switch (pass.files) {
    case CopyPass::Files::ModifiedSince:
        return folder + QStringLiteral(" (lo modificado desde el ") + timeText(pass.since) + u')';
    case CopyPass::Files::BySize:
        return folder + QStringLiteral(" (el resto, por tamaño)");
    case CopyPass::Files::All:
        break;
    }
    return folder;
}

QString followingJobMarker(int ordinal) {
    return QStringLiteral("%siguiente:") + QString::number(ordinal) + u'%';
}

QString jobPlaceholder(const QString& jobId) {
    return QStringLiteral("%jobid:") + jobId + QLatin1Char('%');
}

QString refusedJobLine(const QString& reason) {
    return QStringLiteral("Error: la copia no se pudo iniciar: ") + reason;
}
