/*
 * Checks the time kept for each folder from which its next copy looks for changes. The jobs and
 * refused calls of a folder give a result, that result and the old mark give the new mark, and
 * marksAfterRun does this for a whole run. The marks then go to a file and come back, where a
 * missing file and a damaged one have to be told apart.
 */
#include "backup/copy_marks.h"

#include "support/file_mode.h"
#include "support/print_qstring.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QDateTime earlier(QDate(2026, 3, 1), QTime(10, 0));
const QDateTime started(QDate(2026, 3, 8), QTime(10, 0));

TEST(CopyMark, MovesOnlyWhenNothingCouldHaveBeenMissed) {
    // A mark becomes the start of the copy, not its end, since a file changed while the copy ran
    // may have been missed.
    const struct {
        const char* name;
        std::optional<QDateTime> mark;
        FolderCopyResult result;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"good copy moves it to its start", earlier, FolderCopyResult::Good, started},
        {"first good copy sets it", std::nullopt, FolderCopyResult::Good, started},
        {"failed copy keeps the earlier mark", earlier, FolderCopyResult::Failed, earlier},
        // What a failed first copy sent was current when sent; later changes are newer.
        {"failed first copy gives its start", std::nullopt, FolderCopyResult::Failed, started},
        {"copy never started leaves no mark", std::nullopt, FolderCopyResult::NotStarted,
         std::nullopt},
        {"copy never started keeps the mark", earlier, FolderCopyResult::NotStarted, earlier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextCopyMark(c.mark, started, c.result), c.expected);
    }
    // The search for changes begins a minute before the mark, here at 9:59 for a mark at 10:00, so
    // the two overlap.
    EXPECT_EQ(changesSince(started), started.addSecs(-60));
}

TEST(CopyMark, FolderResultFromItsCallsAndJobs) {
    // The jobs that ended well. An id that is not in here counts as failed, whether the job failed
    // or was lost.
    const std::set<std::int64_t> succeeded{1, 2, 5};
    const struct {
        const char* name;
        std::vector<std::int64_t> jobs;
        // Calls that gave no job. One is enough to spoil a folder whose other job succeeded; with
        // no job at all the copy never started.
        int refused;
        FolderCopyResult expected;
    } cases[] = {
        {"both parts good", {1, 2}, 0, FolderCopyResult::Good},
        {"one part failed or lost", {2, 3}, 0, FolderCopyResult::Failed},
        {"one part refused", {5}, 1, FolderCopyResult::Failed},
        {"every call refused", {}, 2, FolderCopyResult::NotStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderCopyResult({"/d", started, c.jobs, c.refused}, succeeded), c.expected);
    }

    const CopyMarks before{{"/a", earlier}, {"/b", earlier}, {"/no copiada", earlier}};
    // Job 1 succeeded, so /a moves. Job 3 did not, so /b keeps its mark. Job 4 did not either, but
    // /c had no mark and gets the run's start. The folder the run did not touch stays as it was.
    const CopyMarks after = marksAfterRun(
        before, {{"/a", started, {1}, 0}, {"/b", started, {3}, 0}, {"/c", started, {4}, 0}},
        succeeded, started);
    EXPECT_EQ(
        after,
        (CopyMarks{{"/a", started}, {"/b", earlier}, {"/c", started}, {"/no copiada", earlier}}));
}

// A mark later than the run's start was set by a clock that was ahead: no run keeps it, and only
// a good copy of its folder sets another.
TEST(CopyMark, AMarkAheadOfTheRunIsNeverKept) {
    const QDateTime ahead = started.addSecs(3600);
    const CopyMarks before{{"/buena", ahead},
                           {"/fallida", ahead},
                           {"/rechazada", ahead},
                           {"/no copiada", ahead},
                           {"/al día", earlier}};
    // The marks say 11:00 and the run starts at 10:00. The failed folder ends with no mark at all,
    // unlike a failed first copy, which would get the run's start. Even the folder outside this
    // run loses its mark.
    const CopyMarks after = marksAfterRun(before,
                                          {{"/buena", started, {1}, 0},
                                           {"/fallida", started, {2}, 0},
                                           {"/rechazada", started, {}, 1}},
                                          {1}, started);
    EXPECT_EQ(after, (CopyMarks{{"/buena", started}, {"/al día", earlier}}));
}

TEST(CopyMarksFile, KeepsEveryFolderByItsExactNameForItsOwnerOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = copyMarksFileIn(dir.path() + u'/');
    QString problem;
    // A missing file is the normal first state, so it gives no marks and leaves the problem text
    // empty.
    EXPECT_TRUE(readCopyMarks(path, &problem).empty()) << "no file yet: no marks";
    EXPECT_TRUE(problem.isEmpty());

    // The colon, backslash, quotes and accent have to survive the file's escaping, and the 123
    // milliseconds need a date format that keeps them.
    const CopyMarks marks{
        {QStringLiteral("/home/ana/Proyecto:beta"), earlier},
        {QStringLiteral("/home/ana/dir con \\ barra \"ñ\""), started.addMSecs(123)}};
    QString errorText;
    ASSERT_TRUE(writeCopyMarks(path, marks, &errorText)) << errorText.toStdString();
    EXPECT_EQ(readCopyMarks(path, &problem), marks);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(fileMode(path), 0600);
}

TEST(CopyMarksFile, ADamagedFileGivesNoMarksAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = copyMarksFileIn(dir.path() + u'/');
    const struct {
        // Each row fails at a later step: text that does not parse, valid JSON of the wrong kind,
        // and an object whose value is no date.
        const char* name;
        QByteArray content;
    } cases[] = {
        {"cut short", "{\"/a\": \"2026-03-01T10:0"},
        {"not an object", "[1, 2]"},
        {"a date that is none", "{\"/a\": \"ayer\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // New for each row, so that a message left by the row before cannot satisfy the check.
        QString problem;
        EXPECT_TRUE(readCopyMarks(path, &problem).empty());
        EXPECT_FALSE(problem.isEmpty());
    }
}

} // namespace
