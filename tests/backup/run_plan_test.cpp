// Which steps of a run start, and when the run is over, however its calls have gone.
#include "backup/run_plan.h"

#include <gtest/gtest.h>

namespace {

using S = StepState;

// A folder's named call (0) and its call by size waiting for it (1), and a second folder's one
// call (2).
std::vector<RunStep> plan(S named, S bySize, S other) {
    std::vector<RunStep> steps(3);
    steps[0].state = named;
    steps[1].state = bySize;
    // The value is the index of the step to wait for within this same vector, so reordering the
    // steps would break the link.
    steps[1].after = 0;
    steps[2].folder = 1;
    steps[2].state = other;
    return steps;
}

// The start list holds indexes into the steps. A waiting step may start once the step it waits for
// has ended in whatever way, because the order matters and not the success. With Failed, Waiting,
// Good the answer is {1} and not over. A run is over when no step is Waiting or Running, even if
// some were refused or lost.
TEST(NextMove, StartsWhatNoLongerWaitsAndEndsWhenNothingWaitsOrRuns) {
    const struct {
        const char* name;
        std::vector<RunStep> steps;
        std::vector<std::size_t> start;
        bool over;
    } cases[] = {
        {"a new run starts every step that waits for nothing",
         plan(S::Waiting, S::Waiting, S::Waiting),
         {0, 2},
         false},
        {"the size call waits while the named one runs",
         plan(S::Running, S::Waiting, S::Good),
         {},
         false},
        {"it starts once the named call ended well",
         plan(S::Good, S::Waiting, S::Good),
         {1},
         false},
        {"or failed: it takes other files", plan(S::Failed, S::Waiting, S::Good), {1}, false},
        {"or was refused", plan(S::Refused, S::Waiting, S::Running), {1}, false},
        {"or was lost", plan(S::Lost, S::Waiting, S::Good), {1}, false},
        {"a running call holds the end", plan(S::Good, S::Good, S::Running), {}, false},
        {"every call ended: over", plan(S::Good, S::Failed, S::Refused), {}, true},
        {"an interrupted run: waiting calls refused, running ones lost",
         plan(S::Lost, S::Refused, S::Lost),
         {},
         true},
        {"no step at all is over at once", {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanMove move = nextMove(c.steps);
        EXPECT_EQ(move.start, c.start);
        EXPECT_EQ(move.over, c.over);
    }
}

// Steps 0 and 1 belong to the folder asked about. The third state belongs to the other folder and
// must not count: Good, Good, Failed is still Good for folder 0. A lost call makes the folder
// Failed, while a folder whose calls were all refused is NotStarted.
TEST(FolderSteps, AFolderIsGoodOnlyWhenEveryCallOfItIs) {
    const struct {
        const char* name;
        std::vector<RunStep> steps;
        FolderSteps first;
    } cases[] = {
        {"both good", plan(S::Good, S::Good, S::Failed), FolderSteps::Good},
        {"one failed", plan(S::Good, S::Failed, S::Good), FolderSteps::Failed},
        {"one lost", plan(S::Lost, S::Good, S::Good), FolderSteps::Failed},
        {"none started", plan(S::Refused, S::Refused, S::Good), FolderSteps::NotStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderSteps(c.steps, 0), c.first);
    }
    // No step carries folder 7, which gives an answer of its own instead of passing as good.
    EXPECT_EQ(folderSteps(plan(S::Good, S::Good, S::Good), 7), FolderSteps::None);
}

TEST(StepLines, EachJobLineIsFollowedByItsResultOrItsRunningJob) {
    // The three steps cover the three forms of output: an ended call gives its job line and stored
    // result, a running one its job line and a placeholder with its job id, a waiting one the job
    // line alone.
    std::vector<RunStep> steps = plan(S::Good, S::Running, S::Waiting);
    steps[0].jobLine = "1.- a (cambiados)";
    steps[0].result = {"Inicio: x Fin: y", "Duracion: z"};
    steps[1].jobLine = "1.- a (el resto)";
    // The id ends up in the line %jobid:7%, which marks the place of a result that is not known
    // yet.
    steps[1].jobId = 7;
    steps[2].jobLine = "2.- b";
    EXPECT_EQ(stepLines(steps, 0), (QStringList{"1.- a (cambiados)", "Inicio: x Fin: y",
                                                "Duracion: z", "1.- a (el resto)", "%jobid:7%"}));
    EXPECT_EQ(stepLines(steps, 1), QStringList{"2.- b"}) << "a waiting call has no result yet";
}

} // namespace
