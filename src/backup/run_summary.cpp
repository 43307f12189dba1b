/*
 * Words a run's outcome for the user: its trigger, its times, the tray's tooltip and the message
 * at its end. Whether a run went well is taken from the outcome's good(), in the tooltip and in
 * the message alike, so the two agree about the same run. Counts go through counted and dates
 * through shortDateTime, which keeps their form the same everywhere.
 */
#include "backup/run_summary.h"

// Only exactly 1 takes the singular, so 0 gives "0 trabajos".
QString counted(int count, const QString& one, const QString& many) {
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

QString triggerText(RunTrigger trigger) {
    switch (trigger) {
    case RunTrigger::Button:
        return QStringLiteral("manual");
    case RunTrigger::Scheduled:
        return QStringLiteral("programada");
    case RunTrigger::CaughtUp:
        return QStringLiteral("recuperada");
    case RunTrigger::Restore:
        return QStringLiteral("restauración");
    case RunTrigger::Verification:
        return QStringLiteral("verificación");
    }
    // Reached only by a value outside the listed triggers. Without a default case, compilers can
    // warn when a new trigger is not handled above.
    return {};
}

QString shortDateTime(const QDateTime& time) {
    return time.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString lastBackupToolTip(const RunOutcome* lastRun,
                          const std::optional<QDateTime>& unprotectedSince) {
    if (!lastRun)
        return QStringLiteral("Quorvane: todavía no se ha hecho ninguna copia");
    QString text = QStringLiteral("Última copia: ") + shortDateTime(lastRun->ended) +
                   (lastRun->good() ? QStringLiteral(", correcta") : QStringLiteral(", fallida"));
    if (unprotectedSince)
        text +=
            QStringLiteral("\nNinguna copia correcta desde el ") + shortDateTime(*unprotectedSince);
    return text;
}

RunEndMessage runEndMessage(const RunOutcome& run) {
    RunEndMessage message;
    message.failed = !run.good();
    const QString jobs = counted(run.jobs, QStringLiteral("trabajo"), QStringLiteral("trabajos"));
    const QString errors = counted(run.errors, QStringLiteral("error"), QStringLiteral("errores"));
    if (!message.failed) {
        message.title = QStringLiteral("Copia correcta");
        message.text = QStringLiteral("Copia terminada: ") + jobs + QStringLiteral(", 0 errores.");
    } else {
        message.title = QStringLiteral("Copia fallida");
        message.text = QStringLiteral("Copia terminada con ") + errors + QStringLiteral(" (") +
                       jobs + QStringLiteral(").");
        // An undelivered report is mentioned only after a failed run; a good run's message says
        // nothing of it.
        if (!run.reportDelivered)
            message.text += QStringLiteral(" El informe no se ha podido enviar.");
    }
    return message;
}
