// A verification against the real daemon and a WebDAV account: what it compares byte by byte,
// in whole files or in parts, and how far its round over the backup has got.
#include "session_on_account.h"

#include "backup/launch_request.h"
#include "verify/verification.h"
#include "verify/verify_sample.h"

namespace {

const Pause shortPause = [] { QThread::msleep(20); };

class VerificationSample : public ::testing::Test, protected SessionOnAccount {
  protected:
    void SetUp() override {
        startAccountAndDaemon();
        folder = source.filePath(QStringLiteral("Datos"));
    }

    QString at(const QString& name) const { return folder + u'/' + name; }

    QString folder;
};

// A file larger than the sample is compared in parts, verification after verification, each
// going on where the previous one stopped: bytes damaged near its end on the account are found
// within the verifications the round needs, and each one says how far the round has got.
TEST_F(VerificationSample, AFileLargerThanTheSampleIsComparedInPartsUntilItsDamageIsFound) {
    ASSERT_TRUE(writeTreeFile(at("grande.bin"), randomBytes(64 * 1024)));
    ASSERT_TRUE(writeTreeFile(at("pequeño.bin"), randomBytes(1000)));
    const std::optional<RunOutcome> run = runToEnd(planFor({folder}));
    ASSERT_TRUE(run) << "the run did not end";
    ASSERT_EQ(run->errors, 0) << run->report.toStdString();
    const QString remoteRoot = planFor({}).remoteRoot;
    QFile copy(account.root() + remoteDestination(remoteRoot, folder).mid(9) + "/grande.bin");
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite)) << copy.fileName().toStdString();
    ASSERT_TRUE(copy.seek(64 * 1024 - 10));
    ASSERT_EQ(copy.write("0123456789"), 10);
    copy.close();

    VerificationSetup setup;
    setup.folders = {folder};
    setup.destinoremoto = remoteRoot;
    setup.sampleBound = 16 * 1024;
    setup.scratchParent = files.path();
    setup.daemonConfig = files.filePath(QStringLiteral("Quorvane.conf"));
    // 15,384 bytes of the large file a verification once the small one is compared whole.
    constexpr int roundLength = 5;
    int found = 0;
    for (int verification = 1; verification <= roundLength && !found; ++verification) {
        SCOPED_TRACE(verification);
        const VerificationResult result = verifyBackup(
            rclone, setup, [](const QString&) {}, shortPause);
        ASSERT_TRUE(result.problems.isEmpty()) << result.problems.join('\n').toStdString();
        EXPECT_EQ(result.sizeOnly, 0);
        EXPECT_TRUE(result.aboveBound.isEmpty());
        ASSERT_EQ(result.comparedParts.size(), 1);
        EXPECT_TRUE(result.comparedParts[0].startsWith(at("grande.bin")));
        ASSERT_TRUE(result.coverage) << "the round goes on";
        EXPECT_TRUE(verificationSummary(result).contains(QStringLiteral("Cobertura: ")));
        if (!result.differences.empty()) {
            EXPECT_EQ(result.differences,
                      (std::vector<FileDifference>{
                          {folder, QStringLiteral("grande.bin"), DifferenceKind::Content}}));
            EXPECT_EQ(verificationExitStatus(result), ExitStatus::JobErrors);
            found = verification;
        } else {
            EXPECT_EQ(verificationExitStatus(result), ExitStatus::Good);
        }
        setup.coverage = *result.coverage;
    }
    EXPECT_EQ(found, roundLength) << "the damage lies in the last part of the file";
}

} // namespace
