// "/Actualiza" with the real program against a local update site: only an installer whose
// signature binds it to the offered version is started, and the program ends in every case.
#include "backup_program.h"

#include "backup/exit_status.h"
#include "support/http_test_server.h"
#include "support/program_folder.h"
#include "support/test_signing_key.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The installer only leaves a marker where the test says: if a check ever broke, running the
// suite must not harm the machine.
const QByteArray installer = "#!/bin/sh\necho started >> \"$QUORVANE_TEST_MARKER\"\n";

// What the update site publishes. The signature starts out empty because it depends on both the
// version and the installer, so it is made after these are set.
struct Site {
    // One step above the 1.0.5 that the tests write as the installed version.
    QByteArray version = "1.0.6";
    QByteArray installerReply; // the raw reply for the installer; empty: a whole 200 reply
    QByteArray installerBody = installer;
    QByteArray signature;
};

// Gives each test a copy of the built program in its own folder, with its own temporary folder and
// publisher key. A test settles what the site publishes, starts a server, writes version.ini with
// its port and then runs the update. Server and fixture meet in "site", which is read again at
// each request.
class UpdateFromSite : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_BUILD_DIR "/quorvane"),
                                folder.file(QStringLiteral("quorvane"))));
        // Signs the default version and installer. A test that changes either must sign again,
        // unless the mismatch is what it checks.
        site.signature = publisher.releaseSignatureBase64(site.version, site.installerBody);
    }
    void TearDown() override {
        // A run that went past its limit is ended before the daemons are stopped, so that it
        // cannot start another one meanwhile.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        stopDaemonsOf(folder);
    }

    // The site line is a whole line with its line break, or empty to leave the entry out
    // altogether.
    void writeVersionFile(const QByteArray& siteLine, const QByteArray& publicKey) {
        folder.writeFile(QStringLiteral("version.ini"), "[Quorvane]\r\nversion=1.0.5\r\n" +
                                                            siteLine + "clavepublica=" + publicKey +
                                                            "\r\n");
    }
    void useSite(int port) {
        writeVersionFile("servidoractualizaciones=http://127.0.0.1:" + QByteArray::number(port) +
                             "\r\n",
                         publisher.publicKeyBase64());
    }

    // Knows three paths and answers 404 to others, so a program that asks for the wrong file fails
    // its update instead of getting something by chance.
    QByteArray serve(const RecordedRequest& request) const {
        if (request.target == "/cloud/version.txt")
            return LoopbackHttpServer::reply(200, "OK", site.version);
        if (request.target == "/cloud/QuorvaneSetup.exe")
            return site.installerReply.isEmpty()
                       ? LoopbackHttpServer::reply(200, "OK", site.installerBody,
                                                   "application/octet-stream")
                       : site.installerReply;
        if (request.target == "/cloud/QuorvaneSetup.exe.sig")
            return LoopbackHttpServer::reply(200, "OK", site.signature);
        return LoopbackHttpServer::reply(404, "Not Found", "no such file");
    }

    // Runs "/Actualiza" without a display; true when the program ended within the limit.
    bool runUpdate(int limitMs, const QString& tempVariable = QStringLiteral("TEMP")) {
        QProcessEnvironment environment = environmentWithoutDisplay();
        // An inherited TEMP is removed before the chosen variable is set. Otherwise the TMPDIR
        // case could end up in the folder of the machine's own TEMP.
        environment.remove(QStringLiteral("TEMP"));
        environment.insert(tempVariable, temp.path());
        // The installer is started by the program and finds the marker's path in the environment
        // it inherits.
        environment.insert(QStringLiteral("QUORVANE_TEST_MARKER"), marker());
        program.setProcessEnvironment(environment);
        program.start(folder.file(QStringLiteral("quorvane")), {QStringLiteral("/Actualiza")});
        return program.waitForStarted(5000) && program.waitForFinished(limitMs);
    }

    // Everything under the temporary folder, folders included.
    QStringList leftInTemp() const {
        QStringList entries;
        // Hidden entries count too, so a leftover whose name begins with a dot is not missed.
        QDirIterator it(temp.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        return entries;
    }
    // The marker has a folder of its own and so does not count among the leftovers of a download.
    QString marker() const { return markers.filePath(QStringLiteral("installer-ran")); }
    bool installerRan() const { return QFile::exists(marker()); }
    // Reading empties the buffer: a second call returns only what arrived after the first. A test
    // that checks the text more than once keeps it in a variable.
    QString messages() { return QString::fromUtf8(program.readAllStandardError()); }

    TemporaryProgramFolder folder;
    QTemporaryDir temp;
    QTemporaryDir markers;
    TestSigningKey publisher;
    Site site;
    // Declared last and so destroyed first, while the folders it works in still exist.
    QProcess program;
};

TEST_F(UpdateFromSite, NewerSignedVersionIsStartedFromAPrivateFolderAndTheCloseFollows) {
    for (const QString& variable : {QStringLiteral("TEMP"), QStringLiteral("TMPDIR")}) {
        SCOPED_TRACE(variable.toStdString());
        LoopbackHttpServer server(
            [this](const RecordedRequest& request) { return serve(request); });
        // The port is known once the server exists, so the version file is written after it and
        // again for the second server.
        useSite(server.port());

        ASSERT_TRUE(runUpdate(60000, variable)) << messages().toStdString();
        EXPECT_EQ(program.exitCode(), int(ExitStatus::Good)) << messages().toStdString();
        // The installer runs on its own and may still be starting when the program has ended.
        EXPECT_TRUE(waitUntil([this] { return installerRan(); }, 10000))
            << messages().toStdString();
        const QStringList folders =
            QDir(temp.path()).entryList({QStringLiteral("quorvane-update-*")}, QDir::Dirs);
        ASSERT_EQ(folders.size(), 1);
        const QString privateFolder = temp.filePath(folders.front());
        // Qt keeps four groups of permission bits, and the mask leaves out 0x0700, which describes
        // the current user. A folder with mode 0700 reads as 0x7700 and gives 0x7000 here; any
        // right for group or others would add a bit.
        EXPECT_EQ(QFileInfo(privateFolder).permissions() & 0x7077, // owner, group, others
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile downloaded(privateFolder + QStringLiteral("/QuorvaneSetup.exe"));
        ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
        EXPECT_EQ(downloaded.readAll(), installer);
        EXPECT_TRUE(waitUntil([this] { return daemonsOf(folder).empty(); }, 10000))
            << "the close stops the idle daemon after the installer has started";
        // The next round needs a clean start: a second folder would break the count of one, and
        // the old marker would pass for a new installer run.
        QDir(privateFolder).removeRecursively();
        QFile::remove(marker());
    }
}

TEST_F(UpdateFromSite, UnverifiedInstallerIsDeletedAndNeverRun) {
    // A key that signs properly but is not the one in version.ini.
    const TestSigningKey stranger;
    const struct {
        const char* name;
        // Changes a correctly signed site in one respect, so the refusal can be put down to that
        // change.
        std::function<void(Site&)> spoil;
    } cases[] = {
        {"tampered installer",
         [](Site& s) { s.installerBody += "echo tampered >> \"$QUORVANE_TEST_MARKER\"\n"; }},
        {"older installer with its own signature offered as newer",
         [this](Site& s) { s.signature = publisher.releaseSignatureBase64("1.0.4", installer); }},
        {"version text changed after signing", [](Site& s) { s.version = "1.0.7"; }},
        {"signature of the bare installer bytes",
         [this](Site& s) { s.signature = publisher.signatureBase64(installer); }},
        {"signed by another key",
         [&stranger](Site& s) {
             // Signs the same version and bytes as the publisher would, leaving the key as the
             // only difference.
             s.signature = stranger.releaseSignatureBase64(s.version, s.installerBody);
         }},
        {"malformed signature", [](Site& s) { s.signature = "not base64 at all!"; }},
        {"empty signature", [](Site& s) { s.signature.clear(); }},
        // The site goes quiet after half the installer and closes a few seconds later.
        {"cut-short download",
         [](Site& s) {
             // The header promises the full length and the body holds half of it, so the download
             // ends short of what was announced.
             s.installerReply =
                 "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(installer.size()) +
                 "\r\n\r\n" + installer.left(installer.size() / 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: a fresh site drops the previous row's damage, signing makes it valid,
        // and the damage comes last. Signing afterwards would make a tampered installer genuine.
        site = Site();
        site.signature = publisher.releaseSignatureBase64(site.version, site.installerBody);
        c.spoil(site);
        LoopbackHttpServer server(
            [this](const RecordedRequest& request) { return serve(request); });
        useSite(server.port());

        ASSERT_TRUE(runUpdate(60000))
            << "\"/Actualiza\" ends after a failed download: " << messages().toStdString();
        EXPECT_EQ(program.exitCode(), int(ExitStatus::OtherFailure));
        // The user gets the same advice whatever the cause, whether the download broke off or the
        // signature did not match.
        EXPECT_TRUE(messages().contains(
            QStringLiteral("Error al descargar actualización. Realizar actualización manual")));
        // The private folder has to go along with the file in it.
        EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(' ').toStdString();
        EXPECT_FALSE(installerRan());
    }
}

TEST_F(UpdateFromSite, AnInstallerThatCannotStartEndsWithAFailureAndSaysSo) {
    // Verified, but its interpreter is nowhere: the system refuses to start it, as it does a
    // file on a temporary folder mounted without execution.
    site.installerBody = "#!/nonexistent/interpreter\n";
    // The new body needs its own signature, or the run would fail at the check and not reach the
    // start of the installer.
    site.signature = publisher.releaseSignatureBase64(site.version, site.installerBody);
    LoopbackHttpServer server([this](const RecordedRequest& request) { return serve(request); });
    useSite(server.port());

    ASSERT_TRUE(runUpdate(60000)) << messages().toStdString();
    EXPECT_EQ(program.exitCode(), int(ExitStatus::OtherFailure));
    EXPECT_TRUE(messages().contains(QStringLiteral("Unable to run "))) << messages().toStdString();
    // The daemon is stopped on this path too, although no installer took over.
    EXPECT_TRUE(waitUntil([this] { return daemonsOf(folder).empty(); }, 10000));
}

TEST_F(UpdateFromSite, SameVersionEndsWithoutDownloading) {
    // Equal to the installed version. The signature no longer fits, which does not matter because
    // it should not be requested.
    site.version = "1.0.5";
    LoopbackHttpServer server([this](const RecordedRequest& request) { return serve(request); });
    useSite(server.port());

    ASSERT_TRUE(runUpdate(60000));
    EXPECT_EQ(program.exitCode(), int(ExitStatus::Good));
    // Neither the installer nor its signature may be asked for once the versions are found equal.
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.target, QByteArray("/cloud/version.txt"));
    EXPECT_TRUE(leftInTemp().isEmpty());
}

TEST_F(UpdateFromSite, UnreachableSiteIsReportedAndTheProgramEndsWithAFailure) {
    int closedPort = 0;
    {
        // Opened just to obtain a free port. The server is gone at the end of the block, so a
        // connection to that port is refused.
        LoopbackHttpServer gone([](const RecordedRequest&) { return QByteArray(); });
        closedPort = gone.port();
    }
    useSite(closedPort);

    ASSERT_TRUE(runUpdate(60000)) << "a failed check ends the program as a successful one";
    EXPECT_EQ(program.exitCode(), int(ExitStatus::OtherFailure));
    // Kept in a variable because both checks below need the same text.
    const QString said = messages();
    EXPECT_TRUE(said.contains(QStringLiteral("127.0.0.1"))) << "the error names the site";
    EXPECT_TRUE(said.contains(QStringLiteral("el servidor rechaza la conexión")))
        << said.toStdString();
    EXPECT_TRUE(leftInTemp().isEmpty());
}

TEST_F(UpdateFromSite, NoSiteSaysSoAndEnds) {
    // An entry that is absent and one that is present but empty must lead to the same message.
    for (const QByteArray& siteLine : {QByteArray(), QByteArray("servidoractualizaciones=\r\n")}) {
        SCOPED_TRACE(siteLine.toStdString());
        writeVersionFile(siteLine, publisher.publicKeyBase64());
        ASSERT_TRUE(runUpdate(60000));
        EXPECT_EQ(program.exitCode(), int(ExitStatus::OtherFailure));
        EXPECT_TRUE(messages().contains(QStringLiteral("No hay servidor de actualizaciones.")));
    }
}

// The publisher's script, with a key made as the README says, signs what the program accepts.
TEST_F(UpdateFromSite, TheSigningScriptsOutputIsAccepted) {
    QTemporaryDir release;
    ASSERT_TRUE(release.isValid());
    const QString key = release.filePath(QStringLiteral("release.pem"));
    const QString installerFile = release.filePath(QStringLiteral("setup.sh"));
    // Needs the openssl command on the machine. The key is made here, so the fixture's own
    // publisher key plays no part in this test.
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                 QStringLiteral("ed25519"), QStringLiteral("-out"), key}),
              0);
    {
        QFile file(installerFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installer);
    }
    const QString script = QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/sign-release.sh");
    const QString out = release.filePath(QStringLiteral("cloud"));
    // The script takes the installer, the version, the private key and the folder to publish into,
    // and leaves there the three files read below.
    ASSERT_EQ(QProcess::execute(script, {installerFile, QStringLiteral("1.0.6"), key, out}), 0);
    QProcess publicKey;
    publicKey.start(script, {QStringLiteral("--public-key"), key});
    ASSERT_TRUE(publicKey.waitForFinished(10000));
    const QByteArray clave = publicKey.readAllStandardOutput().trimmed();
    // An Ed25519 public key is 32 raw bytes. A key still wrapped in its DER structure would be
    // longer and fail here.
    ASSERT_EQ(QByteArray::fromBase64(clave).size(), 32);

    // A file that cannot be read gives empty bytes, which shows up in the version check or as a
    // failed update.
    const auto published = [&out](const char* name) {
        QFile file(out + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // All three parts come from the script's output, so its signature format is tested against the
    // program's own check.
    site.version = published("version.txt");
    site.installerBody = published("QuorvaneSetup.exe");
    site.signature = published("QuorvaneSetup.exe.sig");
    // An exact comparison: a line break after the version would fail it.
    EXPECT_EQ(site.version, "1.0.6");
    LoopbackHttpServer server([this](const RecordedRequest& request) { return serve(request); });
    // Names the script's key as the trusted one in place of the fixture's.
    writeVersionFile("servidoractualizaciones=" + server.url(QString()).toUtf8() + "\r\n", clave);

    ASSERT_TRUE(runUpdate(60000)) << messages().toStdString();
    EXPECT_EQ(program.exitCode(), int(ExitStatus::Good)) << messages().toStdString();
    EXPECT_TRUE(waitUntil([this] { return installerRan(); }, 10000)) << messages().toStdString();
}

} // namespace
