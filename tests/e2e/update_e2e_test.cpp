// "/Actualiza" with the real program against a local update site: only an installer signed by
// the publisher's key is started, and the program ends as it should in each case.
#include "support/http_test_server.h"
#include "support/program_folder.h"
#include "support/test_signing_key.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray installer = "#!/bin/sh\necho started > \"$(dirname \"$0\")/installer-ran\"\n";

struct Site {
    QByteArray version = "1.0.6";
    QByteArray installerBody = installer;
    QByteArray signature;
};

class UpdateFromSite : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_BUILD_DIR "/quorvane"),
                                folder.file(QStringLiteral("quorvane"))));
        site.signature = publisher.signatureBase64(site.installerBody);
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        stopDaemonsOf(folder);
    }

    void writeVersionFile(int port, const QByteArray& publicKey) {
        folder.writeFile(
            QStringLiteral("version.ini"),
            "[Quorvane]\r\nversion=1.0.5\r\nservidoractualizaciones=http://127.0.0.1:" +
                QByteArray::number(port) + "\r\nclavepublica=" + publicKey + "\r\n");
    }

    QByteArray serve(const RecordedRequest& request) const {
        if (request.target == "/cloud/version.txt")
            return LoopbackHttpServer::reply(200, "OK", site.version);
        if (request.target == "/cloud/QuorvaneSetup.exe")
            return LoopbackHttpServer::reply(200, "OK", site.installerBody,
                                             "application/octet-stream");
        if (request.target == "/cloud/QuorvaneSetup.exe.sig")
            return LoopbackHttpServer::reply(200, "OK", site.signature);
        return LoopbackHttpServer::reply(404, "Not Found", "no such file");
    }

    // Runs "/Actualiza" without a display; true when the program ended within the limit.
    bool runUpdate(int limitMs) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("TEMP"), temp.path());
        program.setProcessEnvironment(environment);
        program.start(folder.file(QStringLiteral("quorvane")), {QStringLiteral("/Actualiza")});
        return program.waitForStarted(5000) && program.waitForFinished(limitMs);
    }

    QStringList installersInTemp() const {
        return QDir(temp.path()).entryList({QStringLiteral("*.exe")}, QDir::Files);
    }
    bool installerRan() const {
        return QFile::exists(temp.filePath(QStringLiteral("installer-ran")));
    }
    QString messages() { return QString::fromUtf8(program.readAllStandardError()); }

    TemporaryProgramFolder folder;
    QTemporaryDir temp;
    TestSigningKey publisher;
    Site site;
    QProcess program;
};

TEST_F(UpdateFromSite, NewerSignedVersionIsDownloadedStartedAndTheProgramEnds) {
    LoopbackHttpServer server([this](const RecordedRequest& request) { return serve(request); });
    writeVersionFile(server.port(), publisher.publicKeyBase64());

    ASSERT_TRUE(runUpdate(60000)) << messages().toStdString();
    EXPECT_TRUE(waitUntil([this] { return installerRan(); }, 10000)) << messages().toStdString();
    const QStringList installers = installersInTemp();
    ASSERT_EQ(installers.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.exe$"))
            .match(installers.front())
            .hasMatch())
        << installers.front().toStdString();
    QFile downloaded(temp.filePath(installers.front()));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), installer);
}

TEST_F(UpdateFromSite, UnverifiedInstallerIsDeletedAndNeverRun) {
    const TestSigningKey stranger;
    const struct {
        const char* name;
        std::function<void(Site&)> spoil;
    } cases[] = {
        // A tampered payload only leaves a marker: if the check ever broke, running the suite
        // must not harm the machine.
        {"tampered installer",
         [](Site& s) {
             s.installerBody += "echo tampered >> \"$(dirname \"$0\")/installer-ran\"\n";
         }},
        {"signed by another key",
         [&stranger](Site& s) { s.signature = stranger.signatureBase64(s.installerBody); }},
        {"malformed signature", [](Site& s) { s.signature = "not base64 at all!"; }},
        {"empty signature", [](Site& s) { s.signature.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site = Site();
        site.signature = publisher.signatureBase64(site.installerBody);
        c.spoil(site);
        LoopbackHttpServer server(
            [this](const RecordedRequest& request) { return serve(request); });
        writeVersionFile(server.port(), publisher.publicKeyBase64());

        ASSERT_TRUE(runUpdate(60000))
            << "\"/Actualiza\" ends after a failed download: " << messages().toStdString();
        EXPECT_TRUE(messages().contains(
            QStringLiteral("Error al descargar actualización. Realizar actualización manual")));
        EXPECT_TRUE(installersInTemp().isEmpty());
        EXPECT_FALSE(installerRan());
    }
}

TEST_F(UpdateFromSite, SameVersionEndsWithoutDownloading) {
    site.version = "1.0.5";
    LoopbackHttpServer server([this](const RecordedRequest& request) { return serve(request); });
    writeVersionFile(server.port(), publisher.publicKeyBase64());

    ASSERT_TRUE(runUpdate(60000));
    EXPECT_EQ(program.exitCode(), 0);
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.target, QByteArray("/cloud/version.txt"));
    EXPECT_TRUE(installersInTemp().isEmpty());
}

TEST_F(UpdateFromSite, UnreachableSiteIsReportedAndTheProgramEndsWithAFailure) {
    int closedPort = 0;
    {
        LoopbackHttpServer gone([](const RecordedRequest&) { return QByteArray(); });
        closedPort = gone.port();
    }
    writeVersionFile(closedPort, publisher.publicKeyBase64());

    // Nobody is there to see a program left in the tray: it ends, and its status says so.
    ASSERT_TRUE(runUpdate(60000)) << messages().toStdString();
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(messages().contains(QStringLiteral("127.0.0.1"))) << "the error names the site";
    EXPECT_TRUE(installersInTemp().isEmpty());
}

} // namespace
