/*
 * Tests a log of backup runs kept as one JSON record per line: first the encoding of a single
 * line, then the parsing of a whole text, then the file itself with appends, replacements and
 * locks. Runs are made from a number that is stored as their job count, so a history read back can
 * be checked for order and gaps by its numbers alone. The file holds runs oldest first and the
 * reader returns them newest first. Several tests write damaged content directly and then see what
 * a normal append does with it. The last one kills real writer processes to show that the records
 * already written survive.
 */
#include "backup/run_history.h"
#include "platform/file_lock.h"
#include "support/file_mode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Each field follows from the number, so a test can rebuild the record it expects without storing
// it. Number 4 starts at 07:34, has 4 % 3 = 1 error and 4000 bytes and is delivered, being even.
// Odd runs are undelivered, which the marking tests rely on.
RunOutcome numberedRun(int number) {
    RunOutcome run;
    run.trigger = RunTrigger::Scheduled;
    run.started = QDateTime(QDate(2026, 12, 1), QTime(7, 30), Qt::UTC).addSecs(60 * number);
    run.ended = run.started.addSecs(42);
    run.jobs = number; // the number tells the runs apart when they are read back
    run.errors = number % 3;
    run.bytes = 1000 * std::int64_t{number};
    run.reportDelivered = number % 2 == 0;
    run.report =
        QStringLiteral("Numero de trabajos: %1\r\nEstadisticas de transferencia:\r\n").arg(number);
    return run;
}

// Keeps the order of the history, so a list such as {3, 2, 1} checks both which runs were read and
// that the newest comes first.
std::vector<int> numbersOf(const RunHistory& history) {
    std::vector<int> numbers;
    for (const RunOutcome& run : history.runs)
        numbers.push_back(run.jobs);
    return numbers;
}

// Compares field by field so that a failure names the field. QDateTime compares moments and not
// zones, so a start written in one zone may come back in another. The fields of a run under way
// are not compared here.
void expectSameRun(const RunOutcome& read, const RunOutcome& written) {
    EXPECT_EQ(read.trigger, written.trigger);
    EXPECT_EQ(read.started, written.started);
    EXPECT_EQ(read.ended, written.ended);
    EXPECT_EQ(read.jobs, written.jobs);
    EXPECT_EQ(read.errors, written.errors);
    EXPECT_EQ(read.bytes, written.bytes);
    EXPECT_EQ(read.reportDelivered, written.reportDelivered);
    EXPECT_EQ(read.interrupted, written.interrupted);
    EXPECT_EQ(read.keptVersions, written.keptVersions);
    EXPECT_EQ(read.restorableSince, written.restorableSince);
    EXPECT_EQ(read.versionBytes, written.versionBytes);
    EXPECT_EQ(read.report, written.report);
}

class HistoryFile : public ::testing::Test {
  protected:
    QString path() const { return dir.filePath(QStringLiteral("Historial.jsonl")); }
    // A file that cannot be opened reads as empty, so tests that depend on its content must check
    // it against something that is not empty.
    QByteArray content() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes the bytes directly, past the history's own writer, to set up states such as cut or
    // edited lines.
    void setContent(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A failed ASSERT returns only from this helper, so the calling test goes on after the failure
    // is recorded.
    void append(const RunOutcome& run) const {
        QString error;
        ASSERT_TRUE(appendRunHistory(path(), run, &error)) << error.toStdString();
    }
    RunHistory read() const {
        RunHistory history;
        QString error;
        // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
        EXPECT_TRUE(readRunHistory(path(), history, &error)) << error.toStdString();
        return history;
    }

    QTemporaryDir dir;
};

TEST(HistoryLine, EveryFieldComesBack) {
    RunOutcome run = numberedRun(7);
    // Quotes, a backslash, line breaks, a tab and letters outside ASCII all need care in JSON. The
    // line breaks matter most: one written raw would split the record in two.
    run.report = QStringLiteral("Año \"ñandú\"\\ \r\n\ttab\r\n");
    // 2 to the 50 does not fit in 32 bits, yet a double still holds it exactly, so the size must
    // come back to the last byte.
    run.bytes = std::int64_t{1} << 50;
    const QTimeZone madrid(QByteArrayLiteral("Europe/Madrid"));
    run.started = QDateTime(QDate(2026, 12, 15), QTime(7, 30, 1, 250), madrid);
    // 3723004 ms is 1 h 2 min 3.004 s. Together with the start's 250 ms it shows that milliseconds
    // are kept.
    run.ended = run.started.addMSecs(3723004);
    for (const RunTrigger trigger :
         {RunTrigger::Button, RunTrigger::Scheduled, RunTrigger::CaughtUp}) {
        SCOPED_TRACE(static_cast<int>(trigger));
        run.trigger = trigger;
        const QByteArray line = historyLine(run);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << "one run is one line";
        const std::optional<RunOutcome> read = parseHistoryLine(line);
        ASSERT_TRUE(read) << line.constData();
        expectSameRun(*read, run);
    }
}

TEST(HistoryLine, AnInterruptedRunSaysSoAndOtherLinesAsTheyWere) {
    RunOutcome run = numberedRun(5);
    // The member is written only when true, so the line of an ordinary run does not change.
    EXPECT_FALSE(historyLine(run).contains("interrupted")) << "older readers see no change";
    run.interrupted = true;
    const QByteArray line = historyLine(run);
    const std::optional<RunOutcome> read = parseHistoryLine(line);
    ASSERT_TRUE(read) << line.constData();
    expectSameRun(*read, run);
    // A text where true or false belongs spoils the whole record; it is not read as false. The
    // replacement needs the writer's exact spelling: if that changed, the line would stay good and
    // the check below would fail.
    QByteArray wrongKind = line;
    wrongKind.replace("\"interrupted\":true", "\"interrupted\":\"si\"");
    EXPECT_FALSE(parseHistoryLine(wrongKind));
}

TEST(HistoryLine, KeptVersionsComeBackAndOnlyARunThatKeptSomeSaysSo) {
    RunOutcome run = numberedRun(6);
    EXPECT_FALSE(historyLine(run).contains("versions")) << "a run without versions as before";
    for (const int kept : {0, 17}) {
        SCOPED_TRACE(kept);
        run.keptVersions = kept;
        const QByteArray line = historyLine(run);
        const std::optional<RunOutcome> read = parseHistoryLine(line);
        ASSERT_TRUE(read) << line.constData();
        expectSameRun(*read, run);
    }
    // `run` still has 17 from the last turn of the loop, and the replacements below look for that
    // figure.
    const QByteArray line = historyLine(run);
    // A negative number, a fraction and a number written as text are each refused, and the whole
    // line with them, instead of being rounded or set to zero.
    for (const char* wrong : {"\"versions\":-1", "\"versions\":1.5", "\"versions\":\"17\""}) {
        SCOPED_TRACE(wrong);
        QByteArray damaged = line;
        damaged.replace("\"versions\":17", wrong);
        EXPECT_FALSE(parseHistoryLine(damaged));
    }
}

TEST(HistoryLine, HowFarBackComesBackAndADamagedFigureIsNoRecord) {
    RunOutcome run = numberedRun(7);
    EXPECT_FALSE(historyLine(run).contains("versionBytes")) << "unmeasured runs as before";
    // Given in local time, unlike the run's own UTC times, and still expected back as the same
    // moment.
    run.restorableSince = QDateTime(QDate(2026, 11, 17), QTime(21, 30));
    run.versionBytes = 123456789;
    const QByteArray line = historyLine(run);
    const std::optional<RunOutcome> read = parseHistoryLine(line);
    ASSERT_TRUE(read) << line.constData();
    expectSameRun(*read, run);
    // Each pair damages one member of a line that is otherwise good. The second puts an x before
    // the date, so the text is there but is no date.
    for (const auto& [good, wrong] :
         {std::pair{"\"versionBytes\":123456789", "\"versionBytes\":-2"},
          std::pair{"\"restorableSince\":\"", "\"restorableSince\":\"x"}}) {
        SCOPED_TRACE(wrong);
        QByteArray damaged = line;
        damaged.replace(good, wrong);
        EXPECT_FALSE(parseHistoryLine(damaged));
    }
}

// What a verification calls pending counts from the last backup whose jobs all ended well.
TEST(LastGoodRunStart, IsTheStartOfTheNewestBackupWithoutErrors) {
    // Builds a run for a given day of December at 09:00 local time, so the expected answers can be
    // written as plain dates.
    const auto run = [](RunTrigger trigger, int day, int errors, bool interrupted = false) {
        RunOutcome outcome = numberedRun(day);
        outcome.trigger = trigger;
        outcome.started = QDateTime(QDate(2026, 12, day), QTime(9, 0));
        outcome.errors = errors;
        outcome.interrupted = interrupted;
        return outcome;
    };
    // The search goes from the newest run to the older ones. In the first row day 9 has errors,
    // day 8 is a verification and day 7 a restore, so the answer is day 6, although days 8 and 7
    // ended without errors. An interrupted run is passed over even with an error count of 0. With
    // no match the result is empty and not some early date.
    const struct {
        const char* name;
        std::vector<RunOutcome> newestFirst;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"past a run with errors, a verification and a restore",
         {run(RunTrigger::Scheduled, 9, 2), run(RunTrigger::Verification, 8, 0),
          run(RunTrigger::Restore, 7, 0), run(RunTrigger::Button, 6, 0)},
         QDateTime(QDate(2026, 12, 6), QTime(9, 0))},
        {"past an interrupted run",
         {run(RunTrigger::Button, 9, 0, true), run(RunTrigger::CaughtUp, 5, 0)},
         QDateTime(QDate(2026, 12, 5), QTime(9, 0))},
        {"no good backup at all", {run(RunTrigger::Scheduled, 9, 1)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastGoodRunStart(c.newestFirst), c.expected);
    }
}

TEST(HistoryLine, ANonRecordIsNothing) {
    const QByteArray good = historyLine(numberedRun(4));
    // Each copy gets one change, so a refusal can come only from that member. The texts replaced
    // are those of run 4: start 07:34, 4000 bytes and 1 error.
    QByteArray noJobs = good, badTrigger = good, badDate = good, fraction = good, negative = good;
    noJobs.replace("\"jobs\":4,", "");
    badTrigger.replace("\"scheduled\"", "\"weekly\"");
    badDate.replace("2026-12-01T07:34", "2026-13-01T07:34");
    fraction.replace("\"bytes\":4000", "\"bytes\":4000.5");
    negative.replace("\"errors\":1", "\"errors\":-1");
    // The last row joins two good records without a line break. It must be refused as a whole,
    // since reading just the first would lose the second without a word.
    const struct {
        const char* name;
        QByteArray line;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "Numero de trabajos: 2"},
        {"an array", "[1,2]"},
        {"cut short", good.left(good.size() / 2)},
        {"missing member", noJobs},
        {"unknown trigger", badTrigger},
        {"impossible date", badDate},
        {"fractional bytes", fraction},
        {"negative errors", negative},
        {"two records on one line", good.trimmed() + good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseHistoryLine(c.line));
    }
}

// A write killed part way leaves the file cut at any byte: whatever was whole before stays
// readable, newest first, and the cut record is skipped.
TEST(ParseRunHistory, AFileCutAtAnyByteKeepsTheWholeRecords) {
    const QByteArray first = historyLine(numberedRun(1)), second = historyLine(numberedRun(2));
    const QByteArray third = historyLine(numberedRun(3));
    const QByteArray whole = first + second + third;
    // The cut moves byte by byte from the end of the second record to the end of the file, so it
    // tries every length of a partly written third one.
    for (qsizetype cut = first.size() + second.size(); cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const RunHistory history = parseRunHistory(whole.left(cut));
        // Without its final line break the third record is still complete JSON and counts as read.
        const bool thirdWhole = cut >= whole.size() - 1; // its "\n" alone may be missing
        const std::vector<int> expected = thirdWhole ? std::vector{3, 2, 1} : std::vector{2, 1};
        EXPECT_EQ(numbersOf(history), expected);
        // At the first cut nothing of the third record is there, so no line is skipped. From one
        // byte more until its last brace, exactly one is.
        const bool thirdStarted = cut > first.size() + second.size();
        EXPECT_EQ(history.skippedLines, thirdStarted && !thirdWhole ? 1 : 0);
    }
}

TEST(ParseRunHistory, ABadLineIsSkippedAndTheRestRead) {
    const RunHistory history =
        parseRunHistory(historyLine(numberedRun(1)) + "{\"trig\n" + historyLine(numberedRun(2)) +
                        "\n" + historyLine(numberedRun(3)));
    EXPECT_EQ(numbersOf(history), (std::vector{3, 2, 1}));
    EXPECT_EQ(history.skippedLines, 2);
    EXPECT_EQ(history.firstSkippedLine, 2);
}

// The record of `run` as it starts, by program 4242 with daemon 4343.
RunOutcome startOf(const RunOutcome& run) {
    // Start and end are the same moment because nothing has ended yet. The job and error figures
    // keep their defaults, and the two process numbers identify who is doing the run.
    RunOutcome start;
    start.trigger = run.trigger;
    start.started = start.ended = run.started;
    start.underWay = true;
    start.program = 4242;
    start.daemon = 4343;
    return start;
}

// A run is in the file from its start: read apart from the ended runs, kept by every rewrite,
// and ended by the record of its end.
TEST_F(HistoryFile, ARunUnderWayIsReadApartUntilItsEndIsRecorded) {
    // The number 500 lies outside the range used to fill the file, so this run cannot be mistaken
    // for one of the others.
    const RunOutcome going = numberedRun(500);
    QByteArray full;
    for (int number = 1; number <= historyCapacity; ++number)
        full += historyLine(numberedRun(number));
    // The file now has a full set of ended runs and one more line for the run under way.
    setContent(full + historyLine(startOf(going)));
    append(numberedRun(historyCapacity + 1)); // a full history is replaced
    QString error;
    // Marking is the second rewrite in a row that the start record has to survive.
    ASSERT_TRUE(markRunDelivered(path(), numberedRun(historyCapacity + 1), &error))
        << error.toStdString();

    RunHistory history = read();
    EXPECT_EQ(history.runs.front().jobs, historyCapacity + 1);
    // The run under way takes no place from the ended ones: they still number the full capacity,
    // with only the oldest dropped.
    EXPECT_EQ(history.runs.size(), std::size_t{historyCapacity});
    ASSERT_EQ(history.underWay.size(), 1u);
    EXPECT_TRUE(history.underWay[0].underWay);
    EXPECT_EQ(history.underWay[0].started, going.started);
    EXPECT_EQ(history.underWay[0].program, 4242);
    EXPECT_EQ(history.underWay[0].daemon, 4343);

    // Recording the end takes the start record out of `underWay`. The next run in the list is the
    // one appended before, so the start has not stayed behind as an ended run.
    append(going);
    history = read();
    EXPECT_TRUE(history.underWay.empty());
    EXPECT_EQ(history.runs.front().jobs, 500);
    EXPECT_EQ(history.runs[1].jobs, historyCapacity + 1) << "the run is recorded once";

    // A start record without its program number is refused, because nobody could then tell whether
    // the run is still going.
    QByteArray withoutProcesses = historyLine(startOf(going));
    withoutProcesses.replace("\"program\":4242,", "");
    EXPECT_FALSE(parseHistoryLine(withoutProcesses)) << withoutProcesses.toStdString();
}

TEST_F(HistoryFile, MissingFileIsAnEmptyHistory) {
    // The read succeeds without an error: having no file is the normal state before the first run.
    const RunHistory history = read();
    EXPECT_TRUE(history.runs.empty());
    EXPECT_EQ(history.skippedLines, 0);
}

TEST_F(HistoryFile, AppendsComeBackNewestFirst) {
    for (int number = 1; number <= 3; ++number)
        append(numberedRun(number));
    const RunHistory history = read();
    EXPECT_EQ(numbersOf(history), (std::vector{3, 2, 1}));
    expectSameRun(history.runs.front(), numberedRun(3));
    // With free places and no damaged lines, the file is just the records joined in the order they
    // were written.
    EXPECT_EQ(content(), historyLine(numberedRun(1)) + historyLine(numberedRun(2)) +
                             historyLine(numberedRun(3)));
}

TEST_F(HistoryFile, ARunRecordedBeforeItsReportWentOutIsMarkedDeliveredAfter) {
    // It is written between two others, so that marking has to change a record in the middle and
    // not just the last one.
    RunOutcome waiting = numberedRun(1); // odd: not delivered when recorded
    append(numberedRun(2));
    append(waiting);
    append(numberedRun(3));
    QString error;
    ASSERT_TRUE(markRunDelivered(path(), waiting, &error)) << error.toStdString();

    const RunHistory history = read();
    // In the file the order is 2, 1, 3, read back as 3, 1, 2. The marked run keeps its place and
    // does not move to the end as a new one would.
    EXPECT_EQ(numbersOf(history), (std::vector{3, 1, 2})) << "order and other runs unchanged";
    waiting.reportDelivered = true;
    expectSameRun(history.runs[1], waiting);
    expectSameRun(history.runs[0], numberedRun(3));

    RunOutcome unknown = numberedRun(9);
    const QByteArray before = content();
    // A run that is not in the history counts as success and leaves every byte as it was, so no
    // record is added for it.
    EXPECT_TRUE(markRunDelivered(path(), unknown, &error)) << "nothing to mark";
    EXPECT_EQ(content(), before);
}

TEST_F(HistoryFile, AnAppendAfterACutLineDropsTheCutLine) {
    // Thirty bytes of a record without a line break look like what a killed writer leaves behind.
    const QByteArray cut = historyLine(numberedRun(2)).left(30);
    setContent(historyLine(numberedRun(1)) + cut);
    // If the record were simply added at the end, it would join the cut line and both would be
    // unreadable. The lock is free here, so the file can be replaced without the cut part.
    append(numberedRun(3));
    const RunHistory history = read();
    EXPECT_EQ(numbersOf(history), (std::vector{3, 1}));
    EXPECT_EQ(history.skippedLines, 0);
    EXPECT_FALSE(content().contains(cut));
}

// Lines that are no record leave the file only into the side file, as they were and after what
// it kept before; the history reads whole again.
TEST_F(HistoryFile, DamagedLinesAreMovedAsideWhenTheFileIsReplaced) {
    const QString side = damagedHistoryLinesPath(path());
    const QByteArray edited = "editado a mano\n";
    const QByteArray cut = historyLine(numberedRun(2)).left(30);
    // One bad line stands between good records and the other is the unfinished last line, so both
    // places are covered.
    setContent(historyLine(numberedRun(1)) + edited + historyLine(numberedRun(3)) + cut);
    int setAside = 0;
    QString error;
    ASSERT_TRUE(appendRunHistory(path(), numberedRun(4), &error, &setAside)) << error.toStdString();
    // The number of lines moved comes back to the caller through the last argument.
    EXPECT_EQ(setAside, 2);
    EXPECT_EQ(numbersOf(read()), (std::vector{4, 3, 1}));
    EXPECT_EQ(read().skippedLines, 0);
    QFile kept(side);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The cut line gets a line break in the side file, so the next one moved there starts on its
    // own line.
    EXPECT_EQ(kept.readAll(), edited + cut + '\n');
    // Closed here so that the same object can be opened again below and read what was added in the
    // meantime.
    kept.close();
    EXPECT_EQ(fileMode(side), 0600);

    // Marking a run delivered replaces the file too.
    setContent(content() + "otra línea rota\n");
    // Reset so that the 1 below can come only from the marking.
    setAside = 0;
    ASSERT_TRUE(markRunDelivered(path(), numberedRun(3), &error, &setAside)) << error.toStdString();
    EXPECT_EQ(setAside, 1);
    EXPECT_EQ(read().skippedLines, 0);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The new line stands after the two from before: the side file is added to and not written
    // anew.
    EXPECT_EQ(kept.readAll(), edited + cut + "\notra línea rota\n");
}

// Where the damaged lines cannot be kept, the file is not replaced: the record is appended and
// the lines stay.
TEST_F(HistoryFile, DamagedLinesThatCannotBeKeptAsideStayInTheFile) {
    // A folder under the side file's name makes it impossible to open that file for writing, also
    // when the tests run as root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(damagedHistoryLinesPath(path())).fileName()));
    setContent(historyLine(numberedRun(1)) + "editado a mano\n");
    int setAside = 0;
    QString error;
    ASSERT_TRUE(appendRunHistory(path(), numberedRun(2), &error, &setAside)) << error.toStdString();
    // Nothing was moved, and the append still succeeds: recording the new run matters more than
    // tidying the file.
    EXPECT_EQ(setAside, 0);
    EXPECT_EQ(content(),
              historyLine(numberedRun(1)) + "editado a mano\n" + historyLine(numberedRun(2)));
    // Marking has to rewrite a record that is already there, which needs a replacement of the
    // file. When that is not possible it reports failure and leaves the lines where they are.
    EXPECT_FALSE(markRunDelivered(path(), numberedRun(1), &error, &setAside));
    EXPECT_TRUE(content().contains("editado a mano\n"));
}

// While another writer holds the lock (it may be replacing the file), the record is only
// appended, on a line of its own after the cut one.
TEST_F(HistoryFile, AnAppendWithoutTheLockStartsItsOwnLineAfterACutOne) {
    const QByteArray cut = historyLine(numberedRun(2)).left(30);
    setContent(historyLine(numberedRun(1)) + cut);
    // Held until the end of the test, so the append below cannot get it and has to do without a
    // replacement.
    const ExclusiveFileLock otherWriter(path() + QStringLiteral(".lock"));
    append(numberedRun(3));
    const RunHistory history = read();
    EXPECT_EQ(numbersOf(history), (std::vector{3, 1}));
    EXPECT_EQ(history.skippedLines, 1);
    EXPECT_EQ(history.firstSkippedLine, 2);
}

// The history names folders and errors: appended to or replaced, it stays the owner's alone,
// and so does its lock.
TEST_F(HistoryFile, TheFileAndItsLockAreReadableByTheirOwnerOnly) {
    // With a mask of 0 the mode depends on the history's code alone. The mask stays at 0 until
    // after the replacement further down, because that creates a file too.
    const mode_t savedMask = ::umask(0);
    append(numberedRun(1));
    EXPECT_EQ(fileMode(path()), 0600);
    EXPECT_EQ(fileMode(path() + QStringLiteral(".lock")), 0600);
    // A full history is replaced by a new file.
    QByteArray full;
    for (int number = 1; number <= historyCapacity; ++number)
        full += historyLine(numberedRun(number));
    // Truncating keeps the mode the file already had, so the last check is about the new file that
    // takes its place.
    setContent(full);
    append(numberedRun(historyCapacity + 1));
    ::umask(savedMask);
    // One record went in and one went out. The count shows that the file really was replaced and
    // the mode below is that of the new file.
    EXPECT_EQ(content().count('\n'), historyCapacity);
    EXPECT_EQ(fileMode(path()), 0600);
}

TEST_F(HistoryFile, KeepsTheNewestTwoHundredRuns) {
    QByteArray full;
    for (int number = 1; number <= historyCapacity; ++number)
        full += historyLine(numberedRun(number));
    setContent(full);
    // Five more runs than fit push out numbers 1 to 5, so the oldest one left is 6.
    for (int number = historyCapacity + 1; number <= historyCapacity + 5; ++number)
        append(numberedRun(number));
    const RunHistory history = read();
    ASSERT_EQ(history.runs.size(), std::size_t{historyCapacity});
    EXPECT_EQ(history.runs.front().jobs, historyCapacity + 5);
    EXPECT_EQ(history.runs.back().jobs, 6);
    // The file itself is held to the limit, and not only the list that is read from it.
    EXPECT_EQ(content().count('\n'), historyCapacity);
}

TEST_F(HistoryFile, AnUnreadableFileIsAnErrorNotAnEmptyHistory) {
    setContent(historyLine(numberedRun(1)));
    // All permissions are removed, also the owner's. Root can read the file even so, hence the
    // skip below.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::Permissions()));
    if (QFile(path()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user reads files whatever their permissions (root)";
    RunHistory history;
    QString error;
    // Reading this as an empty history would hide every earlier run. The append fails as well, so
    // nothing is written over a file whose content is unknown.
    EXPECT_FALSE(readRunHistory(path(), history, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(appendRunHistory(path(), numberedRun(2), &error));
}

// Writers killed at random moments, while appending and while replacing the full file: the
// file stays readable, its records whole and in the order they were written, with at most the
// last line cut short.
TEST_F(HistoryFile, WritersKilledMidWriteLeaveItReadable) {
    // Starts five runs below the limit, so the first writers only add lines and the later ones
    // have to replace the whole file for each record. Both ways of writing are thus interrupted.
    QByteArray nearlyFull;
    for (int number = 1; number <= historyCapacity - 5; ++number)
        nearlyFull += historyLine(numberedRun(number));
    setContent(nearlyFull);
    int next = historyCapacity - 4;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        // The child writes numbers without a gap until it is killed. If an append fails it leaves
        // with _exit, which skips the exit handlers and the output buffers inherited from the test
        // process.
        if (writer == 0) {
            for (int number = next;; ++number)
                if (!appendRunHistory(path(), numberedRun(number), nullptr))
                    _exit(3);
        }
        // Once it has written two records (however slow the machine), at a random moment.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            // Parses the raw bytes without any check, because the writer may be halfway through a
            // record at this moment.
            const RunHistory sofar = parseRunHistory(content());
            // `next` is the child's first number, so seeing next + 1 means that two of its records
            // are whole. The limit of one minute keeps a stuck writer from hanging the test.
            if (!sofar.runs.empty() && sofar.runs.front().jobs >= next + 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Up to 20 ms more, so that the kill does not come just after a finished record each time.
        std::this_thread::sleep_for(
            std::chrono::microseconds(QRandomGenerator::global()->bounded(20000)));
        ASSERT_EQ(kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        // Only an end by signal counts. A writer that had left by itself with status 3 would mean
        // that an append failed, and the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed with status " << status;

        const RunHistory history = read();
        ASSERT_FALSE(history.runs.empty());
        EXPECT_LE(history.skippedLines, 1);
        if (history.skippedLines == 1) {
            // The line breaks count the finished lines, so the skipped one must be the unfinished
            // line after them.
            EXPECT_EQ(history.firstSkippedLine, content().count('\n') + 1) << "only the last";
        }
        EXPECT_LE(history.runs.size(), std::size_t{historyCapacity});
        const std::vector<int> numbers = numbersOf(history);
        // Newest first, each number must be one less than the number before it. This finds lost,
        // repeated and swapped records alike.
        for (std::size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] - 1) << "records lost or out of order";
        // The next writer goes on after the newest whole record. A number whose line was cut is
        // thus written again, and the sequence stays without gaps.
        next = numbers.front() + 1;
    }
    // Each round adds at least two records, so twelve rounds lead well past the limit. The check
    // makes sure that replacements of a full file were really among the writes.
    EXPECT_GT(next, historyCapacity + 1) << "the writers never reached a full file";
}

} // namespace
