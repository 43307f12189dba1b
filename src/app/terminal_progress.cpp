#include "app/terminal_progress.h"

#include "app/form_principal.h"
#include "backup/terminal_lines.h"
#include "platform/terminal.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <memory>

TerminalProgress::TerminalProgress(TFormPrincipal& watched, Output out)
    : QObject(&watched), form(watched), output(std::move(out)) {
    connect(&form, &TFormPrincipal::runProgressed, this,
            [this](const TStats& stats) { progressed(stats); });
    connect(&form, &TFormPrincipal::runEnded, this,
            [this](const RunOutcome& outcome) { ended(outcome); });
}

void TerminalProgress::progressed(const TStats& stats) {
    const qint64 now = output.clockMs();
    if (!runStarted) {
        runStarted = true;
        output.writeLine(terminalStartLine(form.ListBoxCarpetas->count()));
        // The first progress line comes at once: whoever watches sees the run move.
        lastProgressLineMs = now - terminalProgressIntervalMs;
    }
    if (!output.progressLines || now - lastProgressLineMs < terminalProgressIntervalMs)
        return;
    lastProgressLineMs = now;
    output.writeLine(terminalProgressLine(stats));
}

void TerminalProgress::ended(const RunOutcome& outcome) {
    runStarted = false;
    output.writeLine(terminalOutcomeLine(outcome));
}

void attachTerminalProgress(TFormPrincipal& form, const StartOptions& options) {
    const bool terminal = standardErrorIsTerminal();
    if (!terminal && options.firstArgument != QStringLiteral("/Backup"))
        return;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    new TerminalProgress(form,
                         {terminal, writeStandardErrorLine, [clock] { return clock->elapsed(); }});
}
