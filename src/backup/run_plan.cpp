/*
 * Derives everything from the step list it is handed and keeps nothing between calls. The caller
 * has to write each start and each end into the steps, then ask nextMove again, until it reports
 * the run over. The other functions read the same list for one folder.
 */
#include "backup/run_plan.h"

#include "backup/launch_request.h"

bool stepEnded(StepState state) {
    return state != StepState::Waiting && state != StepState::Running;
}

PlanMove nextMove(const std::vector<RunStep>& steps) {
    PlanMove move;
    bool busy = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].state == StepState::Running)
            busy = true;
        if (steps[i].state != StepState::Waiting)
            continue;
        // A waiting step keeps the run open even when it can start now, so "over" never comes with
        // steps to start.
        busy = true;
        const std::optional<std::size_t> after = steps[i].after;
        if (!after || (*after < steps.size() && stepEnded(steps[*after].state)))
            move.start.push_back(i);
    }
    move.over = !busy;
    return move;
}

FolderSteps folderSteps(const std::vector<RunStep>& steps, std::size_t folder) {
    int count = 0, good = 0, refused = 0;
    for (const RunStep& step : steps) {
        if (step.folder != folder)
            continue;
        ++count;
        good += step.state == StepState::Good;
        refused += step.state == StepState::Refused;
    }
    if (count == 0)
        return FolderSteps::None;
    if (good == count)
        return FolderSteps::Good;
    if (refused == count)
        return FolderSteps::NotStarted;
    // Mixed ends land here: with 2 of 3 steps good and 1 refused, neither count reaches 3. Waiting
    // or running steps do too, so ask once the folder's steps have ended.
    return FolderSteps::Failed;
}

QStringList stepLines(const std::vector<RunStep>& steps, std::size_t folder) {
    QStringList lines;
    for (const RunStep& step : steps) {
        if (step.folder != folder)
            continue;
        lines << step.jobLine;
        if (step.state == StepState::Running)
            lines << jobPlaceholder(QString::number(step.jobId));
        else
            lines << step.result;
    }
    return lines;
}
