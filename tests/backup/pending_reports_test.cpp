/*
 * Runs the file-backed queue of unsent reports, and the retry loop built on it, against a real
 * temporary folder with the network replaced by callbacks. The fixture's endpoint either collects
 * each form or throws, so a test steers success with one flag and reads back what went out and in
 * which order. Tests of the queue alone call keep and deliverAll directly. Those of keepAndDeliver
 * also pass a fake clock, so two minutes of pauses take no real time and both the pauses and the
 * limits given to each try can be checked exactly. One test forks a real writer and kills it,
 * since only a separate process can die in the middle of a write.
 */
#include "backup/pending_reports.h"
#include "backup/report_delivery.h"

#include "common/errors.h"
#include "support/file_mode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::milliseconds;

// A program folder with its file of kept reports, and an endpoint that fails while `down`.
class KeptReports : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to write reports
    // to a path outside a valid temporary folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The folder is handed over with its trailing slash, which QTemporaryDir::path() does not
    // give.
    QString file() const { return PendingReports::fileIn(dir.path() + QLatin1Char('/')); }
    // Hidden files are listed too, so the failure message that prints this shows whatever was left
    // in the folder.
    QStringList folderEntries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The callback captures the fixture and reads `down` at each call, so a test can bring the
    // endpoint back between two deliveries. It signals failure by throwing, as a real post does;
    // returning normally means the report was accepted.
    PendingReports::Post endpoint() {
        return [this](const QByteArray& form) {
            // Counted before the throw, so `tries` includes failed posts while `posted` holds the
            // accepted ones.
            ++tries;
            if (down)
                throw AppError(QStringLiteral("Error al enviar la notificación: caído"));
            posted.push_back(form);
        };
    }

    // A new folder for each test, removed with the fixture, so no kept file or lock passes from
    // one test to the next.
    QTemporaryDir dir;
    bool down = false;
    int tries = 0;
    std::vector<QByteArray> posted;
};

TEST_F(KeptReports, DeliveredOldestFirstEachOnceAndThenGone) {
    PendingReports kept(file());
    kept.keep("subject=a&message=1&Body=1");
    kept.keep("subject=a&message=2&Body=1");
    EXPECT_EQ(kept.count(), 2);

    // The second call must post nothing: a report leaves the file once its post returns. Were it
    // left there, `posted` would hold four entries instead of two.
    kept.deliverAll(endpoint());
    kept.deliverAll(endpoint());
    EXPECT_EQ(posted, (std::vector<QByteArray>{"subject=a&message=1&Body=1",
                                               "subject=a&message=2&Body=1"}));
    EXPECT_EQ(kept.count(), 0);
    // An emptied queue removes its file instead of leaving an empty list behind.
    EXPECT_FALSE(QFile::exists(file()));
}

// A kept report holds the account user, folder names and error texts: its file and its lock
// are the owner's alone, however loose the umask.
TEST_F(KeptReports, TheFileAndItsLockAreReadableByTheirOwnerOnly) {
    // With a mask of 0 the system takes no permission bits away, so a mode of 0600 can come only
    // from the code that creates the files. The mask belongs to the whole process and is put back
    // before the checks.
    const mode_t savedMask = ::umask(0);
    PendingReports kept(file());
    kept.keep("subject=a&message=1&Body=usuario%20ana");
    // The second keep writes to a queue that already exists, so the mode is checked after an
    // update as well as after the creation.
    kept.keep("subject=a&message=2&Body=1");
    ::umask(savedMask);
    EXPECT_EQ(fileMode(file()), 0600);
    EXPECT_EQ(fileMode(file() + QStringLiteral(".lock")), 0600);
}

// A throwing post ends deliverAll and the exception reaches the caller. Report "1" has been
// removed by then, while "2" stays, so the next delivery sends "2" alone and nothing goes out
// twice.
TEST_F(KeptReports, AFailedDeliveryKeepsItAndTheLaterOnes) {
    PendingReports kept(file());
    kept.keep("1");
    kept.keep("2");
    int calls = 0;
    // The first goes out, the second fails: only the first leaves the file.
    EXPECT_THROW(kept.deliverAll([&](const QByteArray& form) {
        if (++calls == 2)
            throw AppError(QStringLiteral("caído"));
        posted.push_back(form);
    }),
                 AppError);
    EXPECT_EQ(posted, std::vector<QByteArray>{"1"});
    kept.deliverAll(endpoint());
    EXPECT_EQ(posted, (std::vector<QByteArray>{"1", "2"}));
}

TEST_F(KeptReports, DamagedFileIsSetAsideReportedAndNeverOverwritten) {
    PendingReports kept(file());
    kept.keep("subject=a&message=primero&Body=1");
    kept.keep("subject=a&message=segundo&Body=1");
    // The bytes of a real two-report file are read first, so the truncated case is a cut of what
    // the queue really writes and not a guess at its format.
    QFile whole(file());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray content = whole.readAll();
    whole.close();
    struct Case {
        const char* name;
        QByteArray damaged;
    };
    // The binary case passes its length because its first byte is zero: without it, QByteArray
    // would stop there and the case would test an empty file.
    const Case cases[] = {
        {"cut in the middle", content.left(content.size() / 2)},
        {"not a list of reports", "{\"informes\": 3}"},
        {"an entry that is no text", "{\"informes\": [\"1\", 2]}"},
        {"binary", QByteArray("\x00\xff\x10", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping the folder also removes the file set aside by the case before, so exactly one
        // such file must exist after each case. The same `kept` object goes through all the cases,
        // which works because takeNotices empties its list each time.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        QFile cut(file());
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(c.damaged);
        cut.close();

        // Delivery meets the damaged file first and the keep that follows starts a fresh one. The
        // two calls together must give a single notice.
        kept.deliverAll(endpoint());
        kept.keep("nuevo");
        const QStringList notices = kept.takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains(QStringLiteral("dañado"))) << notices[0].toStdString();
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("Quorvane.pendientes.danado-*")});
        ASSERT_EQ(aside.size(), 1) << folderEntries().join(' ').toStdString();
        EXPECT_TRUE(notices[0].contains(aside[0]));
        QFile setAside(dir.filePath(aside[0]));
        ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
        // Comparing all the bytes shows the file was moved aside untouched, so whatever can be
        // read in it can still be recovered by hand.
        EXPECT_EQ(setAside.readAll(), c.damaged) << "the damaged file is kept as it was";
        EXPECT_EQ(kept.count(), 1) << "a fresh file holds the new report";
        EXPECT_TRUE(kept.takeNotices().isEmpty()) << "reported once";
    }
}

// A writer killed at any moment leaves the old list or the new one, never a damaged file, and
// its lock does not stop the next program.
TEST_F(KeptReports, AKilledWriterLeavesAWholeList) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The child is a copy of the test process and must not run on into the parent's checks, so
        // its loop has no exit and only the SIGKILL ends it.
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            PendingReports kept(file());
            for (int n = 1;; ++n)
                kept.keep(QByteArray::number(n));
        }
        // The kill comes after 2 ms in the first round and 30.5 ms in the last (2000 + 19 * 1500
        // microseconds), so it lands at different points of the write. waitpid then makes sure the
        // writer is gone before the file is read.
        usleep(useconds_t(2000 + round * 1500));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);

        PendingReports kept(file());
        std::vector<QByteArray> order;
        // Delivering everything also empties the queue, so the next round's writer, which counts
        // from 1 again, does not add to old numbers.
        kept.deliverAll([&](const QByteArray& form) { order.push_back(form); });
        EXPECT_TRUE(kept.takeNotices().isEmpty());
        // The child kept 1, 2, 3 and so on, so whatever survives must be that sequence from its
        // start with no gap. A writer killed before its first keep leaves nothing, which passes
        // too.
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_EQ(order[i], QByteArray::number(qsizetype(i + 1)));
    }
}

TEST(RetryPauses, GrowUntilTheWindowIsUsed) {
    struct Case {
        const char* name;
        RetryPolicy policy;
        std::vector<milliseconds> expected;
    };
    // Each pause doubles until the window has no room for the next: 5 + 10 + 20 + 40 = 75 s, so
    // the fifth is cut from 80 s to the 45 s left and the pauses add up to exactly 120 s. A first
    // pause of 1000 ms in a window of 300 ms is cut to 300 in the same way, and a window of 0
    // gives no pause.
    const Case cases[] = {
        {"two minutes from five seconds",
         {milliseconds{120000}, milliseconds{5000}, milliseconds{60000}},
         {milliseconds{5000}, milliseconds{10000}, milliseconds{20000}, milliseconds{40000},
          milliseconds{45000}}},
        {"window shorter than the first pause",
         {milliseconds{300}, milliseconds{1000}, milliseconds{150}},
         {milliseconds{300}}},
        {"no window, no retry", {milliseconds{0}, milliseconds{5000}, milliseconds{1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(retryPauses(c.policy), c.expected);
    }
}

TEST(RetryPolicyFromEnvironment, ScalesEverythingFromOneKnob) {
    // The value is saved together with whether it was set at all, because qgetenv alone does not
    // tell an unset variable from an empty one. The end of the test needs that to restore the
    // environment for later tests.
    const QByteArray saved = qgetenv("QUORVANE_REPORT_RETRY_MS");
    const bool had = qEnvironmentVariableIsSet("QUORVANE_REPORT_RETRY_MS");
    qunsetenv("QUORVANE_REPORT_RETRY_MS");
    const RetryPolicy standard = retryPolicyFromEnvironment();
    EXPECT_EQ(standard.window, milliseconds{120000});
    EXPECT_EQ(standard.quietInterval, milliseconds{60000});
    // The bound is the window plus one try: 120 s of window and a last try of at most 30 s.
    EXPECT_EQ(standard.bound(), milliseconds{150000}) << "two and a half minutes in all";
    // The other figures keep their proportion to the window: 2400 ms gives a first pause of 2400 /
    // 24 = 100, a quiet interval of half (1200) and a try limit of a quarter (600), so the bound
    // is 2400 + 600 = 3000.
    qputenv("QUORVANE_REPORT_RETRY_MS", "2400");
    const RetryPolicy quick = retryPolicyFromEnvironment();
    EXPECT_EQ(quick.window, milliseconds{2400});
    EXPECT_EQ(quick.firstPause, milliseconds{100});
    EXPECT_EQ(quick.quietInterval, milliseconds{1200});
    EXPECT_EQ(quick.tryLimit, milliseconds{600});
    EXPECT_EQ(quick.bound(), milliseconds{3000});
    qputenv("QUORVANE_REPORT_RETRY_MS", "nonsense");
    // Text that is no number falls back to the standard window instead of giving a window of zero,
    // which would mean no retries.
    EXPECT_EQ(retryPolicyFromEnvironment().window, milliseconds{120000});
    if (had)
        qputenv("QUORVANE_REPORT_RETRY_MS", saved);
    else
        qunsetenv("QUORVANE_REPORT_RETRY_MS");
}

// A clock that moves only when a try or a pause takes time.
struct FakeClock {
    milliseconds now{0};
    // Pauses are recorded as they were asked for, so a test can compare them with retryPauses.
    std::vector<milliseconds> pauses;
    bool ending = false; // the program is told to end during the next pause

    DeliveryClock clock() {
        // Both callbacks hold a pointer to this object, so it must outlive the DeliveryClock made
        // from it. The pause callback returns false to say that the program is ending.
        return {[this] { return now; },
                [this](milliseconds pause) {
                    pauses.push_back(pause);
                    now += pause;
                    return !ending;
                }};
    }
};

// Adapts a plain post to the timed signature by ignoring the limit. Such a try takes no time on
// the fake clock, which then moves by the pauses alone.
TimedPost untimed(const PendingReports::Post& post) {
    return [post](const QByteArray& form, milliseconds) { post(form); };
}

const RetryPolicy twoMinutes; // 120 s of pauses from 5 s, tries of at most 30 s

TEST_F(KeptReports, KeepAndDeliverSendsTheKeptOnesFirstAndLeavesNothingKept) {
    PendingReports kept(file());
    kept.keep("antiguo");
    FakeClock clock;
    const DeliveryResult result =
        keepAndDeliver(kept, "nuevo", untimed(endpoint()), twoMinutes, true, clock.clock());
    EXPECT_TRUE(result.delivered);
    // The older report goes out first although the call was made for the new one, because both
    // pass through the same queue.
    EXPECT_EQ(posted, (std::vector<QByteArray>{"antiguo", "nuevo"}));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(KeptReports, KeepAndDeliverKeepsTheReportBeforeItsFirstTry) {
    PendingReports kept(file());
    std::vector<qsizetype> keptDuringTries;
    FakeClock clock;
    keepAndDeliver(kept, "nuevo", untimed([&](const QByteArray& form) {
                       // A kill now must find the report kept.
                       keptDuringTries.push_back(PendingReports(file()).count());
                       posted.push_back(form);
                   }),
                   twoMinutes, true, clock.clock());
    EXPECT_EQ(keptDuringTries, std::vector<qsizetype>{1});
    EXPECT_EQ(posted, std::vector<QByteArray>{"nuevo"});
    EXPECT_EQ(kept.count(), 0) << "removed once delivered";
}

TEST_F(KeptReports, KeepAndDeliverTriesAfterEveryPauseThenLeavesTheReportKept) {
    down = true;
    PendingReports kept(file());
    FakeClock clock;
    const DeliveryResult result =
        keepAndDeliver(kept, "nuevo", untimed(endpoint()), twoMinutes, true, clock.clock());
    EXPECT_FALSE(result.delivered);
    EXPECT_EQ(result.error, QStringLiteral("Error al enviar la notificación: caído"));
    // One try at once and one after each of the five pauses (5, 10, 20, 40 and 45 s) make six.
    EXPECT_EQ(tries, 6);
    EXPECT_EQ(clock.pauses, retryPauses(twoMinutes));
    EXPECT_EQ(kept.count(), 1);

    // The endpoint is back for the next run: the kept report goes first, then the new one.
    down = false;
    // Without retries one try is enough here, because that single pass over the queue sends both
    // reports.
    EXPECT_TRUE(
        keepAndDeliver(kept, "siguiente", untimed(endpoint()), twoMinutes, false, clock.clock())
            .delivered);
    EXPECT_EQ(posted, (std::vector<QByteArray>{"nuevo", "siguiente"}));
    EXPECT_EQ(kept.count(), 0);
}

TEST_F(KeptReports, KeepAndDeliverEndsWithinItsBoundWhateverTheEndpointDoes) {
    // Each try of an endpoint that accepts and never answers lasts its whole limit.
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "unattended" : "with a window");
        PendingReports kept(file());
        kept.keep("antiguo"); // every kept report's post counts against the same bound
        FakeClock clock;
        std::vector<milliseconds> limits;
        const DeliveryResult result = keepAndDeliver(
            kept, "nuevo",
            [&](const QByteArray&, milliseconds limit) {
                limits.push_back(limit);
                // The post uses up its whole limit before it fails, the slowest an endpoint can be
                // if the limit is respected.
                clock.now += limit;
                throw AppError(QStringLiteral("sin respuesta"));
            },
            twoMinutes, retry, clock.clock());
        EXPECT_FALSE(result.delivered);
        EXPECT_LE(clock.now, twoMinutes.bound()) << "tries and pauses within 2.5 minutes";
        ASSERT_FALSE(limits.empty());
        for (const milliseconds limit : limits)
            EXPECT_LE(limit, twoMinutes.tryLimit);
        // 30 s, pause 5, 30, pause 10, 30, pause 20, and the last try cut to the 25 s left.
        EXPECT_EQ(limits.size(), retry ? 4u : 1u);
        EXPECT_EQ(limits.back(), retry ? milliseconds{25000} : twoMinutes.tryLimit);
        // Every try stopped at "antiguo", the oldest, so both reports are still kept. The file is
        // then removed so that the second pass starts from the same state.
        EXPECT_EQ(kept.count(), 2);
        QFile::remove(file());
    }
}

TEST_F(KeptReports, KeepAndDeliverStopsTryingWhenTheProgramIsEnding) {
    down = true;
    PendingReports kept(file());
    FakeClock clock;
    // The first pause will return false, so keepAndDeliver must give up there and not go through
    // the other four.
    clock.ending = true;
    const DeliveryResult result =
        keepAndDeliver(kept, "nuevo", untimed(endpoint()), twoMinutes, true, clock.clock());
    EXPECT_FALSE(result.delivered);
    EXPECT_EQ(tries, 1) << "no try after the pause in which the program was told to end";
    EXPECT_EQ(kept.count(), 1);
}

TEST_F(KeptReports, KeepAndDeliverWithTheKeptOnesStillFailingKeepsTheNewOneBehindThem) {
    PendingReports kept(file());
    kept.keep("antiguo");
    int calls = 0;
    FakeClock clock;
    const DeliveryResult result =
        keepAndDeliver(kept, "nuevo", untimed([&](const QByteArray& form) {
                           ++calls;
                           if (form == "antiguo")
                               throw AppError(QStringLiteral("caído"));
                           posted.push_back(form);
                       }),
                       twoMinutes, false, clock.clock());
    EXPECT_FALSE(result.delivered);
    // The new report is put in the queue behind the old one and the pass ends at the first
    // failure, so "nuevo" is not even tried.
    EXPECT_EQ(calls, 1) << "nothing newer goes out before the oldest";
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(kept.count(), 2);
    std::vector<QByteArray> order;
    // A callback that accepts everything empties the queue and so reveals the order in which it
    // was kept.
    kept.deliverAll([&](const QByteArray& form) { order.push_back(form); });
    EXPECT_EQ(order, (std::vector<QByteArray>{"antiguo", "nuevo"}));
}

TEST_F(KeptReports, KeepAndDeliverStillPostsAReportThatCannotBeKept) {
    // The file's place is taken by a folder: nothing can be kept there.
    ASSERT_TRUE(QDir().mkpath(file()));
    PendingReports kept(file());
    FakeClock clock;
    // With the queue unusable the report is still posted directly, and the result says delivered.
    // Failing to keep a report must not stop it from being sent.
    const DeliveryResult result =
        keepAndDeliver(kept, "nuevo", untimed(endpoint()), twoMinutes, false, clock.clock());
    EXPECT_TRUE(result.delivered);
    EXPECT_EQ(posted, std::vector<QByteArray>{"nuevo"});
}

} // namespace
