/*
 * Turns the progress and end signals of a program's runs into lines of text. No signal marks a
 * start here: the first progress of a run writes the start line, and the end clears `runStarted`
 * so that the next run writes its own. A parent object decides how long the lines go on.
 */
#include "app/terminal_progress.h"

#include "app/program.h"
#include "backup/terminal_lines.h"
#include "platform/terminal.h"
#include "stats/run_progress.h"

#include <QElapsedTimer>
#include <memory>

TerminalProgress::TerminalProgress(QObject* parent, const Program& watched, Output out)
    : QObject(parent), program(watched), output(std::move(out)) {
    connect(&program, &Program::runProgressed, this,
            [this](const TStats& stats) { progressed(stats); });
    connect(&program, &Program::runEnded, this,
            [this](const RunOutcome& outcome) { ended(outcome); });
}

void TerminalProgress::progressed(const TStats& stats) {
    const qint64 now = output.clockMs();
    if (!runStarted) {
        runStarted = true;
        progressLineWritten = false;
        lastLineMs = now;
        output.writeLine(
            terminalStartLine(static_cast<int>(program.configuracion.carpetas.size())));
    }
    if (!output.progressLines)
        return;
    // The first line comes as soon as the daemon knows what the run holds, so whoever watches
    // sees it move; then one about every ten seconds.
    const bool known = runProgress(stats).phase != RunProgress::Phase::Starting;
    // With a start at 0 ms and the contents known at 3000, the first progress line comes at 3000
    // and the next at 13000 or soon after. If they are still unknown at 10000, a line is written
    // anyway.
    if (now - lastLineMs < terminalProgressIntervalMs && (progressLineWritten || !known))
        return;
    progressLineWritten = true;
    lastLineMs = now;
    output.writeLine(terminalProgressLine(stats));
}

void TerminalProgress::ended(const RunOutcome& outcome) {
    runStarted = false;
    // The address as the run's end read it to send the report.
    output.writeLine(terminalOutcomeLine(outcome, !program.reportAddress().url.isEmpty()));
}

namespace {

// Copies of the returned function share one timer, which lives as long as the last of them.
std::function<qint64()> startedClock() {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock] { return clock->elapsed(); };
}

} // namespace

void attachTerminalProgress(Program& program) {
    const bool terminal = standardErrorIsTerminal();
    if (!terminal && !program.startOptions().unattendedBackup())
        return;
    new TerminalProgress(&program, program, {terminal, writeStandardErrorLine, startedClock()});
}

void attachHandedTerminalProgress(const Program& program, QObject& request, bool terminal,
                                  const std::function<void(const QString&)>& writeLine) {
    // Owned by the request, so the lines stop when it is deleted, even if the run goes on.
    new TerminalProgress(&request, program, {terminal, writeLine, startedClock()});
}
