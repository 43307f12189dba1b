// Comparisons against the real daemon and a WebDAV account while another local user puts a named
// pipe or a link to /dev/zero where a compared file was (a shared folder): the verification and
// a restore's look at what already exists name what they found there, and end.
#include "session_on_account.h"

#include "restore/kept_files.h"
#include "restore/restore_plan.h"
#include "support/bounded_call.h"
#include "support/swapped_files.h"
#include "verify/verification.h"
#include "verify/verify_sample.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace std::chrono_literals;

// Far beyond what these few small files take; only a comparison that waits for ever reaches it.
constexpr auto hangLimit = 120s;

const Pause shortPause = [] { QThread::msleep(20); };

QStringList linesStartingWith(const QStringList& lines, const QString& prefix) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            found << line;
    found.sort();
    return found;
}

class SwappedFiles : public ::testing::Test, protected SessionOnAccount {
  protected:
    void SetUp() override {
        startAccountAndDaemon();
        folder = source.filePath(QStringLiteral("Compartida"));
    }

    QString at(const QString& name) const { return folder + u'/' + name; }

    void backUp() {
        const std::optional<RunOutcome> run = runToEnd(planFor({folder}));
        ASSERT_TRUE(run) << "the run did not end";
        ASSERT_EQ(run->errors, 0) << run->report.toStdString();
    }

    QString folder;
};

TEST_F(SwappedFiles, AVerificationNamesAPipeAndALinkPutInPlaceOfComparedFilesAndEnds) {
    ASSERT_TRUE(writeTreeFile(at("cola.bin"), randomBytes(4000)));
    ASSERT_TRUE(writeTreeFile(at("cero.bin"), randomBytes(4000)));
    ASSERT_TRUE(writeTreeFile(at("igual.bin"), randomBytes(4000)));
    backUp();

    VerificationSetup setup;
    setup.folders = {folder};
    setup.destinoremoto = planFor({}).remoteRoot;
    setup.sampleBound = fullSampleBound;
    setup.scratchParent = files.path();
    // Once both listings are read, before any byte is compared.
    bool swapped = false;
    const LineSink swapAfterTheListings = [&](const QString& line) {
        if (swapped || !line.startsWith(QStringLiteral("Comparando el contenido")))
            return;
        swapped = QFile::remove(at("cola.bin")) && makePipe(at("cola.bin")) &&
                  QFile::remove(at("cero.bin")) && makeLink("/dev/zero", at("cero.bin"));
    };
    VerificationResult result;
    EXPECT_TRUE(endsWithin(
        hangLimit, [&] { result = verifyBackup(rclone, setup, swapAfterTheListings, shortPause); },
        [&] { releasePipe(at("cola.bin")); }));
    ASSERT_TRUE(swapped);

    EXPECT_EQ(linesStartingWith(verificationLines(result), QStringLiteral("Contenido distinto")),
              (QStringList{QStringLiteral("Contenido distinto: ") + at("cero.bin") +
                               QStringLiteral(" (es un enlace)"),
                           QStringLiteral("Contenido distinto: ") + at("cola.bin") +
                               QStringLiteral(" (no es un archivo normal: tubería)")}));
    EXPECT_EQ(result.filesCompared, 1) << "the file left alone is compared";
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(u'\n').toStdString();
    EXPECT_TRUE(result.pending.isEmpty()) << result.pending.join(u'\n').toStdString();
    EXPECT_EQ(verificationExitStatus(result), ExitStatus::JobErrors);
}

// A restore never writes over what exists: the user hears which files stay as they are. A pipe
// stays where the file was; a link is compared by its target, never read through.
TEST_F(SwappedFiles, ARestoreNamesAPipeWhereAFileWasAndComparesALinkByItsTarget) {
    ASSERT_TRUE(writeTreeFile(at("cola.txt"), "lo que había"));
    ASSERT_TRUE(writeTreeFile(at("igual.txt"), "igual"));
    ASSERT_TRUE(writeTreeFile(at("distinto.txt"), "aaaa"));
    ASSERT_TRUE(makeLink(QStringLiteral("datos.bin"), at("enlace"))); // as long as "/dev/zero"
    backUp();

    QTemporaryDir target;
    const QString destination = target.filePath(QStringLiteral("Compartida"));
    ASSERT_TRUE(QDir().mkpath(destination));
    ASSERT_TRUE(makePipe(destination + QStringLiteral("/cola.txt")));
    ASSERT_TRUE(writeTreeFile(destination + QStringLiteral("/igual.txt"), "igual"));
    ASSERT_TRUE(writeTreeFile(destination + QStringLiteral("/distinto.txt"), "bbbb"));
    ASSERT_TRUE(makeLink(QStringLiteral("/dev/zero"), destination + QStringLiteral("/enlace")));

    const RestoreItem item{accountPathOf(computerName(), folder), true};
    KeptFiles kept;
    EXPECT_TRUE(endsWithin(
        hangLimit, [&] { kept = findKeptFiles(rclone, item, destination, false, shortPause); },
        [&] { releasePipe(destination + QStringLiteral("/cola.txt")); }));

    EXPECT_TRUE(kept.problem.isEmpty()) << kept.problem.toStdString();
    EXPECT_EQ(kept.names,
              (QStringList{QStringLiteral("cola.txt (no es un archivo normal: tubería)"),
                           QStringLiteral("distinto.txt"), QStringLiteral("enlace")}));
    EXPECT_EQ(kept.count, 3);
    EXPECT_EQ(kept.notCompared, 0);
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/enlace")).isSymLink())
        << "a comparison only reads";
}

} // namespace
