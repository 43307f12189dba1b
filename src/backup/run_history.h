#pragma once

#include "backup/run_outcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

// The history keeps the newest runs, at most this many.
inline constexpr int historyCapacity = 200;

// One run as one line of the history file: compact JSON ending in "\n", times with their
// offset from UTC so a change of time zone or summer time reads them right.
QByteArray historyLine(const RunOutcome& run);
// The run of one line (with or without its "\n"), or nothing when it is not a whole record.
std::optional<RunOutcome> parseHistoryLine(QByteArrayView line);

// What a history holds: the runs, newest first, the runs under way, and the lines that were no
// record (a line cut short by a write that was killed, or an edit by hand), skipped.
struct RunHistory {
    std::vector<RunOutcome> runs;
    // The runs recorded as they started whose end is not recorded: still going, or their
    // program is gone. Oldest first; not among `runs`.
    std::vector<RunOutcome> underWay;
    int skippedLines = 0;
    int firstSkippedLine = 0; // counted from 1; 0 when no line was skipped
};

// The history of a file's text, records oldest first as they were appended; at most
// historyCapacity runs, the newest.
RunHistory parseRunHistory(const QByteArray& content);

// The history file read whole; a missing file is an empty history. False, with the reason in
// `errorText`, when the file exists but cannot be read.
bool readRunHistory(const QString& path, RunHistory& history, QString* errorText);

// Adds one run to the history file. The record goes on in one durable append, so a run
// killed meanwhile leaves every earlier record readable and at most this line cut short;
// when the file holds more than historyCapacity runs, or lines that are no record, it is
// replaced in one step by its newest runs. Writers in other processes (the weekly task, the
// tray program) take turns through a lock file beside it. False, with the reason in
// `errorText`, when the run could not be recorded. A replacement first moves the lines that are
// no record, as they were, to the end of damagedHistoryLinesPath(path) (without that the file is
// only appended to); `setAside` then counts them.
bool appendRunHistory(const QString& path, const RunOutcome& run, QString* errorText,
                      int* setAside = nullptr);

// Marks the recorded run (the newest with the run's trigger and start) as delivered, once its
// report has gone out after the run was recorded: the file is replaced in one step, under the
// writers' lock, its lines that are no record moved aside first as appendRunHistory moves
// them. True also when no such run is recorded (nothing to mark); false, with the reason in
// `errorText`, when the file could not be read or replaced.
bool markRunDelivered(const QString& path, const RunOutcome& run, QString* errorText,
                      int* setAside = nullptr);

// Where the lines of the history that were no record are kept: "Historial.jsonl.danado".
QString damagedHistoryLinesPath(const QString& path);

// The start of the last backup run, of `newestFirst`, whose jobs all ended well: what changed
// since may not be on the account yet. A run with errors may have left anything behind.
std::optional<QDateTime> lastGoodRunStart(const std::vector<RunOutcome>& newestFirst);
