/*
 * Checks the text functions that put a task's block into a crontab, take it out and look for it.
 * They work on bytes passed in and touch no real crontab. The fixed pieces below are joined in
 * different orders, and the results are compared byte for byte, so a change to a line outside the
 * block fails.
 */
#include "schtasks/crontab_blocks.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace {

// The mixed line ends are on purpose: the "\r\n" must come back unchanged.
const QByteArray userLines = "MAILTO=ana\n# my own job\n*/5 * * * * /usr/bin/true\r\n";
// "Quorvane2" begins with the name under test, so a search for the beginning of the name alone
// would hit this block.
const QByteArray otherTask =
    "# BEGIN quorvane task Quorvane2\n0 1 * * 1 /opt/other\n# END quorvane task Quorvane2\n";
const QByteArray oldBlock =
    "# BEGIN quorvane task Quorvane\n0 3 * * 5 old\n# END quorvane task Quorvane\n";
const QByteArray newBlock =
    "# BEGIN quorvane task Quorvane\n30 7 * * 1 new\n# END quorvane task Quorvane\n";
const QList<QByteArray> newLines = {"30 7 * * 1 new"};

// The new block takes the place of the first old one, and further blocks of the same name are
// dropped.
TEST(WithTaskBlock, ReplacesInPlaceOrAppendsLeavingEveryOtherLine) {
    struct Case {
        const char* name;
        QByteArray crontab;
        QByteArray expected;
    };
    const Case cases[] = {
        {"empty crontab", "", newBlock},
        {"appended after the user's lines", userLines, userLines + newBlock},
        {"a last line without line feed gets one", "0 0 * * * x", "0 0 * * * x\n" + newBlock},
        {"replaced where it was", userLines + oldBlock + otherTask,
         userLines + newBlock + otherTask},
        {"a task whose name only starts alike is another task", otherTask, otherTask + newBlock},
        {"names match ignoring case",
         "# begin QUORVANE task quorvane\nold\n# END Quorvane TASK QUORVANE\n" + userLines,
         newBlock + userLines},
        {"duplicate blocks become one", oldBlock + userLines + oldBlock, newBlock + userLines},
        {"blank lines around stay", "\n\n" + oldBlock + "\n", "\n\n" + newBlock + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withTaskBlock(c.crontab, "Quorvane", newLines), c.expected);
    }
}

TEST(WithoutTaskBlock, RemovesOnlyTheTasksBlock) {
    EXPECT_EQ(withoutTaskBlock(userLines + oldBlock + otherTask, "Quorvane"),
              userLines + otherTask);
    // With no block to remove the text stays as it is; no line feed is added to the last line,
    // unlike in withTaskBlock.
    EXPECT_EQ(withoutTaskBlock(userLines + "0 0 * * * x", "Quorvane"), userLines + "0 0 * * * x");
    EXPECT_EQ(withoutTaskBlock(oldBlock, "Quorvane"), "");
}

TEST(ContainsTaskBlock, LooksForTheBeginMarkerOfThatName) {
    EXPECT_TRUE(containsTaskBlock(userLines + oldBlock, "Quorvane"));
    EXPECT_FALSE(containsTaskBlock(userLines + otherTask, "Quorvane"));
    EXPECT_FALSE(containsTaskBlock("", "Quorvane"));
}

// Without the END marker nothing tells where the task's lines stop and the user's go on, so both
// functions throw instead of guessing.
TEST(WithTaskBlock, RefusesABlockWithoutItsEnd) {
    const QByteArray broken = userLines + "# BEGIN quorvane task Quorvane\n0 3 * * 5 old\n";
    EXPECT_THROW(withTaskBlock(broken, "Quorvane", newLines), AppError);
    EXPECT_THROW(withoutTaskBlock(broken, "Quorvane"), AppError);
}

} // namespace
