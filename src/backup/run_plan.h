#pragma once

// A backup run as a plan of steps: each step one copy call and the step it waits for. One pure
// function says which steps start and whether the run is over; the run report is written from
// the steps.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

enum class StepState {
    Waiting, // not started: its turn has not come
    Running,
    Good,    // ended without error
    Failed,  // ended with an error
    Refused, // the daemon would not start it, or the run ended before its turn
    Lost,    // its daemon went away or forgot it before its end was seen
};

struct RunStep {
    std::size_t folder = 0;           // the folder of the run it copies
    std::optional<std::size_t> after; // the step whose end it waits for: both touch the same files
    QString caption;                  // its entry on "Estado"
    QString jobLine;                  // its line in the report
    QString body;                     // the "sync/copy" body
    bool sendsResent = false; // it sends every file to send again of its folder, unconditionally
    StepState state = StepState::Waiting;
    std::int64_t jobId = -1;
    QStringList result; // the report's lines after its job line, once it has ended or was refused
};

bool stepEnded(StepState state);

struct PlanMove {
    std::vector<std::size_t> start; // the steps to start now, in plan order
    bool over = false;              // nothing waits or runs: the run has ended
};

// What the plan does next: every waiting step whose awaited step has ended (however it ended;
// the later call takes other files, and its own errors tell) starts.
PlanMove nextMove(const std::vector<RunStep>& steps);

// How a folder's copy went, from its steps: every step good; none started; or else failed.
enum class FolderSteps { None, NotStarted, Failed, Good };
FolderSteps folderSteps(const std::vector<RunStep>& steps, std::size_t folder);

// The report's lines of the steps, in plan order: each job line, then its result, or its job's
// placeholder while it runs ("%jobid:<id>%").
QStringList stepLines(const std::vector<RunStep>& steps, std::size_t folder);
