// The run report of "/Backup" with the built program, the real daemon and a real endpoint on
// loopback: delivered, or kept and delivered by the next run, whatever the endpoint does.
#include "backup_program.h"

#include "backup/pending_reports.h"
#include "devtools/loopback_port.h"
#include "support/http_test_server.h"
#include "support/scoped_environment.h"
#include "support/silent_listener.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Judges delivery by what is left once a run has ended: the program's messages and exit code, the
// posts the endpoint recorded, and the file of kept reports in the program folder. The fixture
// prepares one folder to copy, the list that names it and a started account. A test then chooses
// the endpoint with useEndpoint() and calls run(), in that order, because the address reaches the
// program through its settings file. The program folder lasts for the whole test, so a second
// run() finds what the first one kept.
constexpr int runLimitMs = 120000;

class ReportDelivery : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test goes on without the program,
        // its source file or the account.
        ASSERT_TRUE(program.installed());
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(writeTreeFile(source.filePath(QStringLiteral("datos/informe.txt")),
                                  randomBytes(20000)));
        ASSERT_TRUE(account.start());
        program.folder.writeFile(QStringLiteral("Quorvane.lst"),
                                 folderListFile({source.filePath(QStringLiteral("datos"))}));
    }
    void TearDown() override {
        // The program is still alive here after a run() that gave up at runLimitMs; it must not go
        // on working beside the next test.
        if (program.process.state() != QProcess::NotRunning)
            program.process.kill();
    }

    void useEndpoint(const QString& url) {
        program.folder.writeFile(QStringLiteral("Quorvane.conf"), accountSettings(account, url));
    }
    // One unattended run to its end; false when it did not end by itself.
    bool run() {
        program.start();
        // True says only that the program ended in time. A run that ended with errors gives true
        // as well, so the tests check the exit code apart.
        return program.waitForEnd(runLimitMs);
    }
    QString pendingFile() const { return PendingReports::fileIn(program.folder.path()); }

    // Short tries, so a down endpoint costs seconds, not minutes.
    const ScopedEnvironment retries{"QUORVANE_REPORT_RETRY_MS", "3000"};
    BackupProgram program;
    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source;
};

TEST_F(ReportDelivery, DownForAWholeRunThenUpForTheNextDeliversBothInOrderOnce) {
    // Nothing listens on this port during the first run, so its connections are refused. The
    // endpoint started later takes the same number, and the second run needs no change of
    // settings.
    const int port = freeLoopbackPort();
    useEndpoint(notificationUrl(port));

    ASSERT_TRUE(run()) << program.messages().toStdString();
    EXPECT_NE(program.process.exitCode(), 0);
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("Error al enviar la notificación: el servidor rechaza la conexión")))
        << program.messages().toStdString();
    // Read before the second run, which removes the file once the report is delivered. An entry of
    // "informes" is a string holding the form body as it will be posted.
    const QJsonArray kept =
        QJsonDocument::fromJson(fileBytes(pendingFile())).object().value("informes").toArray();
    ASSERT_EQ(kept.size(), 1);

    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); },
        port);
    ASSERT_TRUE(run()) << program.messages().toStdString();
    EXPECT_EQ(program.process.exitCode(), 0) << program.messages().toStdString();

    const std::vector<RecordedRequest> posts = endpoint.requests();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, kept[0].toString().toLatin1()) << "the kept report goes first";
    ASSERT_EQ(decodeForm(posts[1].body).size(), 3u);
    // A different body shows that the second post is the new run's own report, not the kept one
    // sent twice.
    EXPECT_NE(posts[1].body, posts[0].body);
    EXPECT_FALSE(QFile::exists(pendingFile()));
}

TEST_F(ReportDelivery, AnEndpointThatNeverAnswersEndsTheRunWithTheReportKept) {
    const SilentListener silent;
    // Cuts a post at half a second. The message expected below stops at "0." so that it matches
    // both a try cut at 500 ms and a shorter last one.
    const ScopedEnvironment limit("QUORVANE_HTTP_LIMIT_MS", "500");
    useEndpoint(silent.url(notificationPath));

    ASSERT_TRUE(run()) << program.messages().toStdString();
    EXPECT_NE(program.process.exitCode(), 0);
    // Each try ends at the cap; the last one sooner, at the delivery's bound.
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("Error al enviar la notificación: sin respuesta completa tras 0.")))
        << program.messages().toStdString();
    // However many tries failed, the report is kept once, not once per try.
    EXPECT_EQ(PendingReports(pendingFile()).count(), 1);
}

TEST_F(ReportDelivery, ARedirectingEndpointGetsTheWholeForm) {
    // One server plays both addresses: the new path answers 200 and any other answers 301, so
    // requests() holds the two posts in the order they came.
    LoopbackHttpServer endpoint([](const RecordedRequest& request) {
        if (request.target == "/nuevo/sendmail.php")
            return LoopbackHttpServer::reply(200, "OK", "enviado");
        return QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /nuevo/sendmail.php\r\n"
                          "Content-Length: 0\r\n\r\n");
    });
    useEndpoint(endpoint.url(notificationPath));

    ASSERT_TRUE(run()) << program.messages().toStdString();
    EXPECT_EQ(program.process.exitCode(), 0) << program.messages().toStdString();
    const std::vector<RecordedRequest> posts = endpoint.requests();
    ASSERT_EQ(posts.size(), 2u);
    // HTTP clients commonly repeat a POST answered with 301 as a GET without its body, so the
    // method and the body are both checked.
    EXPECT_EQ(posts[1].method, "POST");
    EXPECT_EQ(posts[1].target, "/nuevo/sendmail.php");
    EXPECT_EQ(posts[1].body, posts[0].body);
    const auto fields = decodeForm(posts[1].body);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].first, QStringLiteral("subject"));
    EXPECT_TRUE(fields[1].second.contains(source.filePath(QStringLiteral("datos"))))
        << fields[1].second.toStdString();
    EXPECT_EQ(fields[2], (std::pair{QStringLiteral("Body"), QStringLiteral("1")}));
}

TEST_F(ReportDelivery, AKeptFileCutInTheMiddleIsSetAsideAndReported) {
    // Ends inside a string with the array and the object still open, so it cannot be parsed as
    // JSON.
    const QByteArray cut = "{\n    \"informes\": [\n        \"subject=Actividad%20Quor";
    program.folder.writeFile(QStringLiteral("Quorvane.pendientes"), cut);
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });
    useEndpoint(endpoint.url(notificationPath));

    ASSERT_TRUE(run()) << program.messages().toStdString();
    EXPECT_TRUE(program.messages().contains(QStringLiteral("estaba dañado; se ha apartado como")))
        << program.messages().toStdString();
    const QStringList aside =
        QDir(program.folder.path()).entryList({QStringLiteral("Quorvane.pendientes.danado-*")});
    ASSERT_EQ(aside.size(), 1);
    // The file set aside must hold the damaged bytes unchanged, so what was left of the kept
    // report can still be looked at.
    EXPECT_EQ(fileBytes(program.folder.file(aside[0])), cut);
    EXPECT_EQ(endpoint.requests().size(), 1u) << "the run's own report still goes out";
}

TEST_F(ReportDelivery, NoEndpointMeansNoReportAndAGoodEnd) {
    // With an empty address there is nothing to deliver, which must count neither as a failed
    // delivery nor as a report to keep.
    useEndpoint(QString());
    ASSERT_TRUE(run()) << program.messages().toStdString();
    EXPECT_EQ(program.process.exitCode(), 0) << program.messages().toStdString();
    EXPECT_FALSE(QFile::exists(pendingFile()));
}

} // namespace
