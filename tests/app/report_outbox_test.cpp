// Run reports posted off the caller's thread: the result comes back on the caller's thread, a
// failed report stays kept, and a program that ends stops the pauses between tries.
#include "app/report_outbox.h"

#include "support/http_test_server.h"
#include "support/scoped_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// The results of posts come back through this thread's events.
void makeApplication() {
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so they are
    // static like it. The first call builds the application and later calls find it already there.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// The events of this thread run until `done` says so or `limitMs` passes.
bool runEventsUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    // `done` is asked before any event runs, so a condition already met returns at once.
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    // Asked once more after the loop, so a result that came with the last events counts even if
    // the limit has passed.
    return done();
}

class ReportOutboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeApplication();
        ASSERT_TRUE(files.isValid());
    }

    ReportAddress to(const LoopbackHttpServer& endpoint) const {
        // The kept reports go to this test's own temporary folder, so each test starts with none.
        // kept() has to name the same file, or it would count another list.
        return {endpoint.url(QStringLiteral("/mails/sendmail.php")), QStringLiteral("ana"),
                files.filePath(QStringLiteral("Quorvane.pendientes"))};
    }
    qsizetype kept() const {
        return PendingReports(files.filePath(QStringLiteral("Quorvane.pendientes"))).count();
    }

    QTemporaryDir files;
    // The handler reads this at each request, so a test can change the endpoint's answer between
    // tries. It is declared before the endpoint because the endpoint's handler uses it and must
    // not outlive it.
    std::atomic<bool> endpointUp{true};
    LoopbackHttpServer endpoint{[this](const RecordedRequest&) {
        return endpointUp ? LoopbackHttpServer::reply(200, "OK", "enviado")
                          : LoopbackHttpServer::reply(500, "Internal Server Error", "caido");
    }};
};

TEST_F(ReportOutboxTest, ADeliveredReportComesBackOnTheCallersThreadAndNothingStaysKept) {
    ReportOutbox outbox;
    std::optional<DeliveryResult> result;
    QThread* answeredOn = nullptr;
    outbox.deliver(QStringLiteral("informe\r\n"), to(endpoint), false,
                   [&](const DeliveryResult& ended) {
                       result = ended;
                       answeredOn = QThread::currentThread();
                   });
    ASSERT_TRUE(runEventsUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->delivered) << result->error.toStdString();
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(kept(), 0);
    ASSERT_EQ(endpoint.requests().size(), 1u);
    EXPECT_TRUE(endpoint.requests()[0].body.contains("message=informe"));
}

TEST_F(ReportOutboxTest, NoEndpointIsDeliveredAtOnceWithoutAPost) {
    ReportOutbox outbox;
    std::optional<DeliveryResult> result;
    ReportAddress nowhere = to(endpoint);
    nowhere.url.clear();
    outbox.deliver(QStringLiteral("informe\r\n"), nowhere, true,
                   [&](const DeliveryResult& ended) { result = ended; });
    // No events are run first: the result has to be there as soon as deliver() returns.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->delivered);
    EXPECT_TRUE(endpoint.requests().empty());
}

TEST_F(ReportOutboxTest, AProgramThatEndsStopsThePausesAndKeepsTheReport) {
    // Pauses of minutes between tries: only the end of the program cuts them short.
    const ScopedEnvironment slow{"QUORVANE_REPORT_RETRY_MS", "600000"};
    endpointUp = false;
    ReportOutbox outbox;
    std::optional<DeliveryResult> result;
    outbox.deliver(QStringLiteral("informe\r\n"), to(endpoint), true,
                   [&](const DeliveryResult& ended) { result = ended; });
    // Waits for the first try's request, not for the result: the next try is 600000 ms away, far
    // beyond the 20000 ms this wait allows.
    ASSERT_TRUE(runEventsUntil([&] { return !endpoint.requests().empty(); }));
    EXPECT_FALSE(result.has_value()) << "it pauses before its next try";
    outbox.settle();
    ASSERT_TRUE(result.has_value()) << "settled: its end is handed back at once";
    EXPECT_FALSE(result->delivered);
    EXPECT_EQ(kept(), 1);
    EXPECT_EQ(endpoint.requests().size(), 1u) << "no try after the end";
}

TEST_F(ReportOutboxTest, AKeptReportGoesOutWithTheQuietTriesOnceTheEndpointIsBack) {
    endpointUp = false;
    ReportOutbox outbox;
    // keep() itself must not post: the endpoint records failed requests too, and the last check
    // finds a single request in all.
    EXPECT_FALSE(outbox.keep(QStringLiteral("guardado\r\n"), to(endpoint)).delivered);
    ASSERT_EQ(kept(), 1);
    // No count is -1, so a 0 later shows that the signal came and was not just the starting value.
    qsizetype shown = -1;
    QObject::connect(&outbox, &ReportOutbox::pendingChanged,
                     [&shown](qsizetype count) { shown = count; });
    endpointUp = true;
    outbox.startQuietRetries(std::chrono::milliseconds(100), [this] { return to(endpoint); });
    // The file and the signal are both waited for, since the list may be empty before its new
    // count has reached this thread.
    ASSERT_TRUE(runEventsUntil([&] { return kept() == 0 && shown == 0; }));
    ASSERT_EQ(endpoint.requests().size(), 1u);
    EXPECT_TRUE(endpoint.requests()[0].body.contains("message=guardado"));
}

} // namespace
