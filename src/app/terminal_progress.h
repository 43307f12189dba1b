#pragma once

#include <QObject>
#include <QString>
#include <functional>

class Program;
class TStats;
struct RunOutcome;

// A run's lines on standard error: its start, its outcome, and, for a person watching at a
// terminal, its progress about every ten seconds.
class TerminalProgress : public QObject {
  public:
    struct Output {
        bool progressLines = false; // a terminal: progress lines between start and outcome
        std::function<void(const QString&)> writeLine;
        std::function<qint64()> clockMs; // milliseconds from any fixed point
    };

    // The lines of the runs of `program`, for as long as `parent` lives.
    TerminalProgress(QObject* parent, const Program& program, Output output);

  private:
    void progressed(const TStats& stats);
    void ended(const RunOutcome& outcome);

    const Program& program;
    Output output;
    bool runStarted = false;
    bool progressLineWritten = false;
    qint64 lastLineMs = 0;
};

inline constexpr qint64 terminalProgressIntervalMs = 10000;

// The lines of this start's runs on standard error: at a terminal as they go, and, for an
// unattended run without a terminal (cron), its start and its outcome. Other starts write none.
void attachTerminalProgress(Program& program);

// The same lines for a "/Backup" handed over by a later start, to `request`'s standard error;
// progress lines when that start's standard error is a terminal.
void attachHandedTerminalProgress(const Program& program, QObject& request, bool terminal,
                                  const std::function<void(const QString&)>& writeLine);
