/*
 * Runs the whole update check against a loopback site: compare the published version with the
 * installed one, ask unless silent, fetch installer and signature into a folder under TEMP,
 * verify, then start the installer. The fixture publishes a good release before each test, and a
 * test changes what it needs before calling check. The window actions only record, so tests judge
 * by the outcome, the recorded calls, the order of requests and what is left in TEMP. Trouble with
 * the version request throws, while later trouble gives DownloadFailed and a message.
 */
#include "update/update_check.h"

#include "common/errors.h"
#include "support/http_test_server.h"
#include "support/test_signing_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

// These serve both as keys of the published files and as the request targets expected from the
// check, so they must match its addresses exactly.
const QByteArray versionPath = "/cloud/version.txt";
const QByteArray installerPath = "/cloud/QuorvaneSetup.exe";
const QByteArray signaturePath = "/cloud/QuorvaneSetup.exe.sig";
const QString downloadFailed =
    QStringLiteral("Error al descargar actualización. Realizar actualización manual");

// Leaves out Qt's separate flags for the current user, so that comparisons see just the owner,
// group and other bits.
const QFileDevice::Permissions everyone =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Content and permissions are copied at the moment of the start, so the comparison does not depend
// on what happens to the file afterwards.
struct StartedInstaller {
    QString path;
    QByteArray content;                   // as it was when started
    QFileDevice::Permissions permissions; // likewise
};

// An update site on loopback that publishes version 1.0.6 with a signed installer, TEMP pointing
// at a fresh folder, and window actions that record what they were asked to do.
class UpdateCheckTest : public ::testing::Test {
  protected:
    // The server member is already running at this point, which is why even these first files go
    // through publish and its lock.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        hadTemp = qEnvironmentVariableIsSet("TEMP");
        savedTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp.path()));
        publish(versionPath, "1.0.6");
        publish(installerPath, installer);
        publish(signaturePath, publisher.releaseSignatureBase64("1.0.6", installer) + "\n");
    }
    void TearDown() override {
        // qgetenv gives an empty value both for an unset variable and for an empty one; the flag
        // lets each be put back as it was.
        if (hadTemp)
            qputenv("TEMP", savedTemp);
        else
            qunsetenv("TEMP");
    }

    // Takes the lock that the server's handler also takes, so a file can be replaced between two
    // checks while the server is running.
    void publish(const QByteArray& path, const QByteArray& body) {
        std::lock_guard lock(siteMutex);
        site[path] = body;
    }
    // From here on the path is answered with 404, which differs from publishing an empty body:
    // that is still a 200.
    void withdraw(const QByteArray& path) {
        std::lock_guard lock(siteMutex);
        site.erase(path);
    }

    // The server's bare address is the site; the check itself adds the paths. The key is the
    // publisher's, so anything signed by the stranger must fail.
    UpdateOutcome check(const QString& installedVersion, bool silent) {
        const UpdateSite updateSite{server.url(QString()), publisher.publicKeyBase64()};
        return runUpdateCheck(updateSite, installedVersion, silent, actions());
    }

    // The actions hold a pointer to the fixture, so they must not be used after the test ends.
    UpdateActions actions() {
        UpdateActions recorder;
        recorder.ask = [this](const QString& text, const QString& caption) {
            questions.push_back({text, caption});
            return answer;
        };
        recorder.inform = [this](const QString& text) { messages << text; };
        // Reports success without running anything. The file is read here because this is the
        // moment at which it has to be complete, verified and executable.
        recorder.startInstaller = [this](const QString& path) {
            QFile file(path);
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : "";
            started.push_back({path, content, QFileInfo(path).permissions() & everyone});
            return true;
        };
        return recorder;
    }

    // In the order in which the server recorded them, and for all checks made so far in the test.
    std::vector<QByteArray> requestedTargets() const {
        std::vector<QByteArray> targets;
        for (const RecordedRequest& request : server.requests())
            targets.push_back(request.target);
        return targets;
    }
    // Everything left in TEMP, folders included.
    QStringList filesInTemp() const {
        // Hidden and system entries are listed too, so a leftover cannot escape the emptiness
        // checks through its name or kind.
        return QDir(temp.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    const TestSigningKey publisher;
    const TestSigningKey stranger;
    const QByteArray installer = "#!/bin/sh\necho installing > \"$0.marker\"\n";
    QTemporaryDir temp;
    bool hadTemp = false;
    QByteArray savedTemp;

    // What the recorded question returns; tests that refuse the update set it to false before the
    // check.
    bool answer = true;
    std::vector<std::pair<QString, QString>> questions;
    QStringList messages;
    std::vector<StartedInstaller> started;

    std::mutex siteMutex;
    std::map<QByteArray, QByteArray> site;
    // Last, so it stops before the site it serves is gone.
    LoopbackHttpServer server{[this](const RecordedRequest& request) {
        std::lock_guard lock(siteMutex);
        const auto file = site.find(request.target);
        return file == site.end() ? LoopbackHttpServer::reply(404, "Not Found", "")
                                  : LoopbackHttpServer::reply(200, "OK", file->second);
    }};
};

// A silent run asks nothing and, when all goes well, says nothing either.
TEST_F(UpdateCheckTest, SilentCheckStartsTheVerifiedInstallerFromAPrivateFolderInTemp) {
    EXPECT_EQ(check(QStringLiteral("1.0.5"), true), UpdateOutcome::InstallerStarted);

    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(started.size(), 1u);
    const QFileInfo file(started[0].path);
    const QFileInfo folder(file.absolutePath());
    // The folder sits directly in TEMP, and only its owner may enter it, so other accounts cannot
    // swap the file between verification and start.
    EXPECT_EQ(folder.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_TRUE(folder.fileName().startsWith(QStringLiteral("quorvane-update-")))
        << folder.fileName().toStdString();
    EXPECT_EQ(folder.permissions() & everyone,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(file.fileName(), QStringLiteral("QuorvaneSetup.exe"));
    EXPECT_EQ(started[0].content, installer);
    // The owner's execute bit must be set by the time the start action is called.
    EXPECT_EQ(started[0].permissions,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The exact list also shows that nothing is requested twice.
    EXPECT_EQ(requestedTargets(),
              (std::vector<QByteArray>{versionPath, installerPath, signaturePath}));
}

// The second check runs while the first folder may still be there, so a fixed folder name would
// collide. The quotes and the blank in the path would break any step that passed it on as unquoted
// text.
TEST_F(UpdateCheckTest, EachCheckGetsAFolderOfItsOwnEvenWhenTempNameHoldsAQuote) {
    const QString quoted = temp.filePath(QStringLiteral("it's \"temp\""));
    ASSERT_TRUE(QDir().mkpath(quoted));
    // Lies inside the fixture's own folder, so it is removed along with it; TearDown puts the
    // earlier value back.
    qputenv("TEMP", QFile::encodeName(quoted));
    EXPECT_EQ(check(QStringLiteral("1.0.5"), true), UpdateOutcome::InstallerStarted);
    EXPECT_EQ(check(QStringLiteral("1.0.5"), true), UpdateOutcome::InstallerStarted);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_NE(started[0].path, started[1].path);
    for (const StartedInstaller& one : started) {
        EXPECT_TRUE(one.path.startsWith(quoted + QLatin1Char('/'))) << one.path.toStdString();
        EXPECT_EQ(one.content, installer);
    }
}

// Not silent, so the empty question list means that the check ended early and not that questions
// were suppressed.
TEST_F(UpdateCheckTest, NoSiteMeansNoCheck) {
    const UpdateSite noSite{QString(), publisher.publicKeyBase64()};
    EXPECT_EQ(runUpdateCheck(noSite, QStringLiteral("1.0.5"), false, actions()),
              UpdateOutcome::NoSite);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UpdateCheckTest, AsksBeforeDownloadingWhenNotSilent) {
    answer = true;
    EXPECT_EQ(check(QStringLiteral("1.0.5"), false), UpdateOutcome::InstallerStarted);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first,
              QStringLiteral("Hay una actualizacion disponible. ¿Desea actualizar?"));
    EXPECT_EQ(questions[0].second, QStringLiteral("Actualizar aplicacion"));
    EXPECT_EQ(started.size(), 1u);
}

// Refusing must come before any transfer: the version is the sole request, and not even an empty
// folder remains in TEMP.
TEST_F(UpdateCheckTest, AnswerNoDownloadsNothing) {
    answer = false;
    EXPECT_EQ(check(QStringLiteral("1.0.5"), false), UpdateOutcome::Declined);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(requestedTargets(), std::vector<QByteArray>{versionPath});
    EXPECT_TRUE(filesInTemp().isEmpty());
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdateCheckTest, ALineBreakAfterTheVersionIsNotPartOfIt) {
    publish(versionPath, "1.0.6\r\n");
    EXPECT_EQ(check(QStringLiteral("1.0.6"), false), UpdateOutcome::UpToDate);
    EXPECT_TRUE(questions.empty());
    // A newer version with a line break is still offered, and its signature checks out.
    EXPECT_EQ(check(QStringLiteral("1.0.5"), true), UpdateOutcome::InstallerStarted);
}

// A genuine release of an older version, signed by the publisher, is never installed over a
// newer one: no rollback to a version with known faults.
TEST_F(UpdateCheckTest, AnOlderSignedReleaseIsNeverInstalled) {
    publish(versionPath, "1.0.9");
    // Signed again for 1.0.9, so the signature is good and only the version comparison can stop
    // the first two checks. The last check needs it to succeed.
    publish(signaturePath, publisher.releaseSignatureBase64("1.0.9", installer) + "\n");
    // Parts compare as numbers: 10 is greater than 9, while a plain text comparison would place
    // "1.0.9" after "1.0.10" and offer the older release.
    EXPECT_EQ(check(QStringLiteral("1.0.10"), true), UpdateOutcome::UpToDate);
    EXPECT_EQ(check(QStringLiteral("1.0.9"), true), UpdateOutcome::UpToDate);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(check(QStringLiteral("1.0.8"), true), UpdateOutcome::InstallerStarted);
}

// Run without silence, so a question would show. An empty version file counts as nothing newer,
// not as an error.
TEST_F(UpdateCheckTest, VersionNotNewerEndsWithoutQuestionOrDownload) {
    struct Case {
        const char* name;
        QByteArray published;
        QString installed;
    };
    const Case cases[] = {
        {"equal", "1.0.6", "1.0.6"},
        {"case only differs", "1.0.6-rc", "1.0.6-RC"},
        {"equal with a line break", "1.0.6\n", "1.0.6"},
        {"older", "1.0.9", "1.0.10"},
        {"nothing published", "", "1.0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(versionPath, c.published);
        // The server's record grows over all the cases; the count taken here marks where this
        // case's requests begin.
        const size_t before = requestedTargets().size();
        EXPECT_EQ(check(c.installed, false), UpdateOutcome::UpToDate);
        const std::vector<QByteArray> targets = requestedTargets();
        EXPECT_EQ(std::vector<QByteArray>(targets.begin() + before, targets.end()),
                  std::vector<QByteArray>{versionPath});
    }
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(filesInTemp().isEmpty());
}

// In each case the version is newer and the run is silent, so the check reaches the download. The
// user is still told of the failure, as silence covers only the question.
TEST_F(UpdateCheckTest, RejectedInstallerIsDeletedReportedAndNeverStarted) {
    struct Case {
        const char* name;
        std::optional<QByteArray> installerServed; // nothing: 404
        std::optional<QByteArray> signatureServed; // nothing: 404
    };
    const QByteArray goodSignature = publisher.releaseSignatureBase64("1.0.6", installer);
    const Case cases[] = {
        {"tampered installer", installer + "echo tampered\n", goodSignature},
        {"older installer with its own signature under the newer version", installer,
         publisher.releaseSignatureBase64("1.0.4", installer)},
        {"signature of the bare installer bytes", installer, publisher.signatureBase64(installer)},
        {"signed by another key", installer, stranger.releaseSignatureBase64("1.0.6", installer)},
        {"signature missing", installer, std::nullopt},
        {"signature not base64", installer, "this is no signature"},
        {"signature empty", installer, ""},
        {"installer missing", std::nullopt, goodSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that exactly one message is expected, whereas the list of
        // started installers is kept and checked once after the last case.
        messages.clear();
        // Both files are set in every round, which also brings back a file that the previous case
        // had withdrawn.
        for (const auto& [path, body] : {std::pair{installerPath, c.installerServed},
                                         std::pair{signaturePath, c.signatureServed}}) {
            if (body)
                publish(path, *body);
            else
                withdraw(path);
        }

        EXPECT_EQ(check(QStringLiteral("1.0.5"), true), UpdateOutcome::DownloadFailed);
        EXPECT_EQ(messages, QStringList{downloadFailed});
        // The folder made for the download has to go as well, not just the rejected file.
        EXPECT_TRUE(filesInTemp().isEmpty()) << filesInTemp().join(' ').toStdString();
    }
    EXPECT_TRUE(started.empty());
}

// Installed 1.0.5 is older than 1.0.7, so the download goes ahead. The signature is checked
// against the version that was offered, and it was made for another one.
TEST_F(UpdateCheckTest, VersionTextChangedAfterSigningIsRejected) {
    publish(versionPath, "1.0.7"); // the signature names 1.0.6
    EXPECT_EQ(check(QStringLiteral("1.0.5"), true), UpdateOutcome::DownloadFailed);
    EXPECT_EQ(messages, QStringList{downloadFailed});
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(filesInTemp().isEmpty()) << filesInTemp().join(' ').toStdString();
}

TEST_F(UpdateCheckTest, UnusableTempFolderIsAFailedDownload) {
    // Names a folder that was never created. The version is still read and found newer; the
    // failure comes when there is no place for the download.
    qputenv("TEMP", QFile::encodeName(temp.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(check(QStringLiteral("1.0.5"), true), UpdateOutcome::DownloadFailed);
    EXPECT_EQ(messages, QStringList{downloadFailed});
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdateCheckTest, UnreachableSiteThrows) {
    auto gone =
        std::make_unique<LoopbackHttpServer>([](const RecordedRequest&) { return QByteArray(); });
    // The address is copied while the server is alive, since its port is no longer open after the
    // reset.
    const UpdateSite updateSite{gone->url(QString()), publisher.publicKeyBase64()};
    gone.reset();
    EXPECT_THROW(runUpdateCheck(updateSite, QStringLiteral("1.0.5"), false, actions()), AppError);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(filesInTemp().isEmpty());
}

// Without a version there is nothing to compare, so the error leaves the check as an exception
// carrying the status, with no second request and no question.
TEST_F(UpdateCheckTest, VersionRequestRejectedThrows) {
    withdraw(versionPath);
    EXPECT_THAT([&] { check(QStringLiteral("1.0.5"), false); },
                ThrowsMessage<AppError>(HasSubstr("404")));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(requestedTargets(), std::vector<QByteArray>{versionPath});
}

} // namespace
