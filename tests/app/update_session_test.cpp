// Update checks off the caller's thread: the caller's events run while the site is waited for,
// and the question, the messages, the installer's start and the end come back to it, one check
// after another.
#include "app/update_session.h"

#include "support/http_test_server.h"
#include "support/scoped_environment.h"
#include "support/silent_listener.h"
#include "support/test_signing_key.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each test gets a site that offers version 1.0.6 with its signed installer, and a session to
// check against it. The callbacks from actions() and recordEnd() write into the fixture's fields,
// which the tests read after waitForEnds().
class UpdateSessionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so one made by another suite is used as it
        // is. The one made here is not deleted, so that later suites can go on using it.
        if (!QCoreApplication::instance())
            application = new QCoreApplication(argc, argv);
    }

    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // Records what the check asked of this thread, and whether it asked it on this thread.
    UpdateActions actions() {
        UpdateActions recorder;
        // `answer` is read when the question comes, not when the recorder is made. Once one call
        // arrives on another thread, `onCallerThread` stays false, whatever the later calls do.
        recorder.ask = [this](const QString& text, const QString&) {
            asked << text;
            onCallerThread = onCallerThread && QThread::currentThread() == caller;
            return answer;
        };
        recorder.inform = [this](const QString& text) {
            informed << text;
            onCallerThread = onCallerThread && QThread::currentThread() == caller;
        };
        recorder.startInstaller = [this](const QString& path) {
            // Only the file name is kept, as the folder differs from run to run. Nothing is
            // executed; returning true tells the check that the installer started.
            started << QFileInfo(path).fileName();
            onCallerThread = onCallerThread && QThread::currentThread() == caller;
            return true;
        };
        return recorder;
    }
    UpdateSession::Finished recordEnd() {
        return [this](const UpdateResult& result) {
            ends.push_back(result);
            onCallerThread = onCallerThread && QThread::currentThread() == caller;
        };
    }
    // Runs this thread's events until `count` checks have ended.
    bool waitForEnds(std::size_t count) {
        const QDeadlineTimer limit(30000);
        // The callbacks that fill `ends` need this thread's events, so the wait has to run them.
        // The 30000 ms limit turns a check that never ends into a failed test.
        while (ends.size() < count && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return ends.size() >= count;
    }

    // Static because QCoreApplication refers to argc and argv for as long as it exists, which is
    // longer than one test.
    inline static int argc = 1;
    inline static char name[18] = "update_session";
    inline static char* argv[2] = {name, nullptr};
    inline static QCoreApplication* application = nullptr;

    QTemporaryDir temp;
    // Declared after `temp`, whose path it needs. With TEMP set to this folder, a test can see
    // whether a download left anything behind.
    const ScopedEnvironment tempFolder{"TEMP", QFile::encodeName(temp.path())};
    const TestSigningKey publisher;
    const QByteArray installer = "#!/bin/sh\nexit 0\n";
    // The handler uses `publisher` and `installer`, so both are declared above it. The signature
    // is made for the version and the installer's bytes together.
    LoopbackHttpServer site{[this](const RecordedRequest& request) {
        if (request.target == "/cloud/version.txt")
            return LoopbackHttpServer::reply(200, "OK", "1.0.6\n");
        if (request.target == "/cloud/QuorvaneSetup.exe")
            return LoopbackHttpServer::reply(200, "OK", installer);
        if (request.target == "/cloud/QuorvaneSetup.exe.sig")
            return LoopbackHttpServer::reply(200, "OK",
                                             publisher.releaseSignatureBase64("1.0.6", installer));
        return LoopbackHttpServer::reply(404, "Not Found", "");
    }};
    const UpdateSite updateSite{site.url(QString()), publisher.publicKeyBase64()};

    // Taken while the fixture is built, on the thread that then runs the test and calls check().
    QThread* const caller = QThread::currentThread();
    bool onCallerThread = true;
    bool answer = true;
    QStringList asked;
    QStringList informed;
    QStringList started;
    std::vector<UpdateResult> ends;
    // Declared last, so it is destroyed first, while the lists its callbacks write to still exist.
    UpdateSession session;
};

std::vector<UpdateOutcome> outcomes(const std::vector<UpdateResult>& results) {
    std::vector<UpdateOutcome> found;
    for (const UpdateResult& result : results)
        found.push_back(result.outcome);
    return found;
}

TEST_F(UpdateSessionTest, ChecksEndInTheOrderAskedWithEveryActionOnTheCallersThread) {
    // The site offers 1.0.6. The first check already has it and is up to date; the second has
    // 1.0.5, so it asks and starts the installer; the third has an empty site and ends with
    // NoSite.
    session.check(updateSite, QStringLiteral("1.0.6"), false, actions(), recordEnd());
    session.check(updateSite, QStringLiteral("1.0.5"), false, actions(), recordEnd());
    session.check(UpdateSite{}, QStringLiteral("1.0.5"), true, actions(), recordEnd());
    EXPECT_TRUE(session.busy());
    EXPECT_TRUE(ends.empty()) << "a check ended before the caller's events ran";

    ASSERT_TRUE(waitForEnds(3));
    EXPECT_THAT(outcomes(ends),
                ElementsAre(UpdateOutcome::UpToDate, UpdateOutcome::InstallerStarted,
                            UpdateOutcome::NoSite));
    // Only the second check finds something newer, so there is one question for three checks.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(started, QStringList{"QuorvaneSetup.exe"});
    EXPECT_TRUE(informed.isEmpty());
    EXPECT_TRUE(onCallerThread);
    EXPECT_FALSE(session.busy());
}

TEST_F(UpdateSessionTest, ADeclinedUpdateDownloadsNothing) {
    // Set before the check, since the question reads it as soon as it is asked.
    answer = false;
    session.check(updateSite, QStringLiteral("1.0.5"), false, actions(), recordEnd());
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.front().outcome, UpdateOutcome::Declined);
    EXPECT_TRUE(started.isEmpty());
    // The question comes between the version file and the download, so a refusal leaves the
    // installer and its signature unrequested.
    for (const RecordedRequest& request : site.requests())
        EXPECT_EQ(request.target, "/cloud/version.txt");
}

TEST_F(UpdateSessionTest, AFailedDownloadIsReportedOnTheCallersThread) {
    // Same site, but the public key of another, newly made key pair: the files arrive, yet their
    // signature does not match, and that ends as DownloadFailed.
    const UpdateSite stranger{updateSite.baseUrl, TestSigningKey().publicKeyBase64()};
    session.check(stranger, QStringLiteral("1.0.5"), true, actions(), recordEnd());
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.front().outcome, UpdateOutcome::DownloadFailed);
    ASSERT_EQ(informed.size(), 1);
    EXPECT_TRUE(informed.front().startsWith(QStringLiteral("Error al descargar actualización")))
        << informed.front().toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(onCallerThread);
    // The installer was fetched before it was rejected, so an empty folder shows that it was
    // removed again.
    EXPECT_TRUE(QDir(temp.path()).isEmpty()) << "the rejected installer was left behind";
}

TEST_F(UpdateSessionTest, TheCallersEventsRunWhileTheSiteNeverAnswers) {
    // Held by pointer so that the test can take the site away in the middle of the check.
    auto silent = std::make_unique<SilentListener>();
    // Taken now because the listener no longer exists when the error text is compared with it.
    const QString versionUrl = silent->url(QStringLiteral("/cloud/version.txt"));
    session.check(UpdateSite{silent->url(QString()), publisher.publicKeyBase64()},
                  QStringLiteral("1.0.5"), true, actions(), recordEnd());
    bool timerFired = false;
    // A timer of 0 ms still needs this thread's events: it fires only if check() has returned and
    // the wait for the site is not holding up the caller.
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    const QDeadlineTimer limit(30000);
    while (!timerFired && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(ends.empty()) << "the check had ended before the timer fired";
    // Still busy after the timer has fired, so the events ran during the check and not after it.
    EXPECT_TRUE(session.busy());

    // The site goes away: the check ends with the reason.
    silent.reset();
    // The check has to end by itself once the site is gone, with the address it could not read in
    // its error.
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(ends.front().outcome, UpdateOutcome::VersionUnreadable);
    EXPECT_THAT(ends.front().error.toStdString(), HasSubstr(versionUrl.toStdString()));
    EXPECT_TRUE(onCallerThread);
}

} // namespace
