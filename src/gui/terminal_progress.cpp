/*
 * Turns the run signals of the watched form into lines of text. Progress signals pass through a
 * throttle that keeps its state between them: the first one of a run also writes the start line,
 * and the end signal writes the outcome and rearms the start. The two attach functions choose the
 * writer, and the owner that decides how long the reporter listens.
 */
#include "gui/terminal_progress.h"

#include "backup/terminal_lines.h"
#include "gui/form_principal.h"
#include "platform/terminal.h"
#include "stats/run_progress.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <memory>

TerminalProgress::TerminalProgress(QObject* parent, TFormPrincipal& watched, Output out)
    : QObject(parent), form(watched), output(std::move(out)) {
    connect(&form, &TFormPrincipal::runProgressed, this,
            [this](const TStats& stats) { progressed(stats); });
    connect(&form, &TFormPrincipal::runEnded, this,
            [this](const RunOutcome& outcome) { ended(outcome); });
}

void TerminalProgress::progressed(const TStats& stats) {
    const qint64 now = output.clockMs();
    // The first progress signal after an end opens the next run, so a run that ends before
    // reporting progress gets its outcome line alone.
    if (!runStarted) {
        runStarted = true;
        progressLineWritten = false;
        lastLineMs = now;
        output.writeLine(terminalStartLine(form.ListBoxCarpetas->count()));
    }
    if (!output.progressLines)
        return;
    // The first line comes as soon as the daemon knows what the run holds, so whoever watches
    // sees it move; then one about every ten seconds.
    const bool known = runProgress(stats).phase != RunProgress::Phase::Starting;
    // Signals sooner than the interval after the start line stay quiet while the phase is
    // Starting. Once the interval is over a line is written even in that phase.
    if (now - lastLineMs < terminalProgressIntervalMs && (progressLineWritten || !known))
        return;
    progressLineWritten = true;
    lastLineMs = now;
    output.writeLine(terminalProgressLine(stats));
}

void TerminalProgress::ended(const RunOutcome& outcome) {
    runStarted = false;
    output.writeLine(terminalOutcomeLine(outcome));
}

namespace {

std::function<qint64()> startedClock() {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock] { return clock->elapsed(); };
}

} // namespace

void attachTerminalProgress(TFormPrincipal& form, const StartOptions& options) {
    const bool terminal = standardErrorIsTerminal();
    if (!terminal && !options.unattendedBackup())
        return;
    // The form is the parent and deletes the reporter. Without a terminal, an unattended backup
    // still gets its start and outcome lines, but no progress lines.
    new TerminalProgress(&form, form, {terminal, writeStandardErrorLine, startedClock()});
}

void attachHandedTerminalProgress(TFormPrincipal& form, QObject& request, bool terminal,
                                  const std::function<void(const QString&)>& writeLine) {
    // Owned by the request: when it is deleted, the reporter and its connections go too, and
    // `writeLine` is called no more.
    new TerminalProgress(&request, form, {terminal, writeLine, startedClock()});
}
