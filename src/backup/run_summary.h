#pragma once

#include "backup/run_outcome.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A count with its noun: "1 trabajo", "2 trabajos".
QString counted(int count, const QString& one, const QString& many);

// How a run was started, as the history shows it: "manual", "programada", "recuperada".
QString triggerText(RunTrigger trigger);

// A date and time as the history and the tray show them: "15/12/2026 07:31".
QString shortDateTime(const QDateTime& time);

// The tray icon's tooltip between runs: when the last run ended and whether it was good
// ("Última copia: 15/12/2026 07:31, correcta" or "..., fallida"), followed on a second line by
// since when there has been no good backup, when it is overdue. `lastRun` is null when no run
// is recorded.
QString lastBackupToolTip(const RunOutcome* lastRun,
                          const std::optional<QDateTime>& unprotectedSince);

// The desktop message at the end of a run: how it went, with the error count.
struct RunEndMessage {
    QString title;
    QString text;
    bool failed = false;
};
RunEndMessage runEndMessage(const RunOutcome& run);
