// A verification against the real daemon and a WebDAV account: what it compares byte by byte,
// and what it compares by size alone and says so.
#include "session_on_account.h"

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

// A file larger than the sample is compared by its size alone, and the verification says so
// instead of counting it among the files whose bytes it read.
TEST_F(VerificationSample, AFileLargerThanTheSampleIsNamedAsComparedBySizeAlone) {
    ASSERT_TRUE(writeTreeFile(at("grande.bin"), randomBytes(64 * 1024)));
    ASSERT_TRUE(writeTreeFile(at("pequeño.bin"), randomBytes(1000)));
    const std::optional<RunOutcome> run = runToEnd(planFor({folder}));
    ASSERT_TRUE(run) << "the run did not end";
    ASSERT_EQ(run->errors, 0) << run->report.toStdString();

    VerificationSetup setup;
    setup.folders = {folder};
    setup.destinoremoto = planFor({}).remoteRoot;
    setup.sampleBound = 16 * 1024;
    setup.scratchParent = files.path();
    const VerificationResult result = verifyBackup(
        rclone, setup, [](const QString&) {}, shortPause);
    EXPECT_EQ(result.filesCompared, 1);
    EXPECT_EQ(result.sizeOnly, 1);
    EXPECT_EQ(result.aboveBound, QStringList{at("grande.bin")});
    EXPECT_TRUE(verificationSummary(result).contains(QStringLiteral("1 archivos comparados solo")));
    EXPECT_EQ(verificationExitStatus(result), ExitStatus::Good);
}

} // namespace
