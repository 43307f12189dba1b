/*
 * Builds the texts of one copy call: the JSON body the daemon receives and the report lines around
 * it. The CopyPass decides both: copyRequestBody turns it into filter rules and options, while
 * jobCaption turns it into the wording that jobLine repeats after its ordinal. Nothing here sends
 * a request or keeps state.
 */
#include "backup/launch_request.h"

#include "platform/folder_paths.h"
#include "rc/json_string.h"

#include <QStringList>

namespace {

// The exclusion keeps the separator rule it always had: "/" where it has "\".
QString patternValue(QString text) {
    return jsonString(text.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

} // namespace

QString localFolderFs(const QString& folder) {
    return QStringLiteral(":local,links:") + daemonLocalPath(folder);
}

QString remoteDestination(const QString& destinoremoto, const QString& folder) {
    return destinoremoto + accountFolderPath(folder);
}

QString exactFileRule(const QString& path) {
    static const QString special = QStringLiteral("\\*?[]{}");
    QString rule = QStringLiteral("/");
    for (const QChar c : path) {
        // The slashes of the path pass unescaped: "sub/a[1].txt" gives "/sub/a\[1\].txt".
        if (special.contains(c))
            rule += QLatin1Char('\\');
        rule += c;
    }
    return rule;
}

QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude,
                        const CopyPass& pass, const QString& backupDir) {
    // A list of files takes exactly those, and the daemon refuses any other rule beside it: the
    // walk that made the list left out what the pattern covers.
    const bool listed = pass.files == CopyPass::Files::Named;
    QStringList rules;
    if (!exclude.isEmpty() && !listed)
        rules << patternValue(exclude);
    // Quoted directly, not through patternValue, which would turn the backslashes exactFileRule
    // puts in into separators.
    for (const QString& rule : pass.leftOut)
        rules << jsonString(rule);
    const QString named =
        listed ? QStringLiteral(",\"FilesFromRaw\":[") + jsonString(pass.listFile) + u']'
               : QString();
    // Without a size to trust, what the call takes is sent unconditionally.
    QStringList options;
    if (pass.files != CopyPass::Files::BySize)
        options << QStringLiteral("\"IgnoreTimes\":true");
    if (!backupDir.isEmpty())
        options << QStringLiteral("\"BackupDir\":") + jsonString(backupDir);
    // A pass by size without a backup folder has no option to set, so its body carries no
    // "_config". A named pass with one gets both options there, joined by a comma.
    const QString sendAll = options.isEmpty()
                                ? QString()
                                : QStringLiteral(",\"_config\":{") + options.join(u',') + u'}';
    // The optional pieces bring their own leading comma and may be empty. `named` must stay inside
    // the braces of "_filter", and `sendAll` after them, at the top level.
    return QStringLiteral("{\"srcFs\":") + jsonString(localFolderFs(folder)) +
           QStringLiteral(",\"dstFs\":") + jsonString(destination) +
           QStringLiteral(",\"_async\":true,\"createEmptySrcDirs\":true,\"exclude\":") +
           patternValue(exclude) + QStringLiteral(",\"_filter\":{\"ExcludeRule\":[") +
           rules.join(u',') + QStringLiteral("]") + named + QStringLiteral("}") + sendAll +
           QStringLiteral("}");
}

QString reportHeader(int folderCount) {
    return QStringLiteral("Numero de trabajos: ") + QString::number(folderCount);
}

QString jobLine(int ordinal, const QString& folder, const CopyPass& pass, int named) {
    return QString::number(ordinal) + QStringLiteral(".- Haciendo sync/copy de ") +
           jobCaption(folder, pass, named);
}

QString jobCaption(const QString& folder, const CopyPass& pass, int named) {
    // A count of 0 takes the plural wording. A folder sent whole shows its bare path, so `named`
    // matters only to a Named pass.
    switch (pass.files) {
    case CopyPass::Files::Named:
        return folder + (named == 1 ? QStringLiteral(" (1 archivo cambiado o por enviar de nuevo)")
                                    : QStringLiteral(" (%1 archivos cambiados o por enviar de "
                                                     "nuevo)")
                                          .arg(named));
    case CopyPass::Files::BySize:
        return folder + QStringLiteral(" (el resto, por tamaño)");
    case CopyPass::Files::All:
        break;
    }
    return folder;
}

QString jobPlaceholder(const QString& jobId) {
    // Job 17 gives "%jobid:17%". The closing sign keeps the placeholder of job 1 from being found
    // inside that of job 17.
    return QStringLiteral("%jobid:") + jobId + QLatin1Char('%');
}

QString refusedJobLine(const QString& reason) {
    return QStringLiteral("Error: la copia no se pudo iniciar: ") + reason;
}
