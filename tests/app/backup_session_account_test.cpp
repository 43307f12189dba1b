// Whole runs of the backup session against the real daemon and a WebDAV account, without a
// window: every folder arrives as it is, and a change that keeps a file's size arrives at the
// next run.
#include "session_on_account.h"

#include <optional>

namespace {

class BackupSessionOnAccount : public ::testing::Test, protected SessionOnAccount {
  protected:
    void SetUp() override { startAccountAndDaemon(); }

    std::optional<RunOutcome> run(const QStringList& folders) { return runToEnd(planFor(folders)); }
};

TEST_F(BackupSessionOnAccount, EveryFolderArrivesAndASameSizeChangeArrivesAtTheNextRun) {
    const QString documents = source.filePath(QStringLiteral("Documentos"));
    const QString photos = source.filePath(QStringLiteral("Fotos con espacio"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), "primera versión"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/sub/datos.bin"), randomBytes(50000)));
    ASSERT_TRUE(writeTreeFile(photos + QStringLiteral("/playa.jpg"), randomBytes(120000)));

    const std::optional<RunOutcome> first = run({documents, photos});
    ASSERT_TRUE(first) << "the run did not end";
    EXPECT_EQ(first->errors, 0) << first->report.toStdString();
    EXPECT_EQ(first->jobs, 2);
    EXPECT_FALSE(first->report.contains(QStringLiteral("%jobid:")));
    EXPECT_EQ(treeDigest(backedUpFolder(account, documents)), treeDigest(documents));
    EXPECT_EQ(treeDigest(backedUpFolder(account, photos)), treeDigest(photos));

    // Same size, other bytes: the change is newer than the last good copy's start, so the next
    // run sends it whatever its size says.
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), "segunda versión"));
    const std::optional<RunOutcome> second = run({documents, photos});
    ASSERT_TRUE(second) << "the run did not end";
    EXPECT_EQ(second->errors, 0) << second->report.toStdString();
    EXPECT_EQ(fileBytes(backedUpFolder(account, documents) + QStringLiteral("/carta.txt")),
              QByteArray("segunda versión"));
    EXPECT_EQ(treeDigest(backedUpFolder(account, documents)), treeDigest(documents));
}

// The report counts what the daemon's exclusion left out, and the account holds none of it.
TEST_F(BackupSessionOnAccount, TheReportCountsWhatTheExclusionLeftOut) {
    const QString documents = source.filePath(QStringLiteral("Documentos"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), "carta"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/disco.iso"), randomBytes(3000)));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/sub/instalar.exe"), randomBytes(2000)));
    BackupPlan plan = planFor({documents});
    plan.exclude = QStringLiteral("*.{iso,exe}");
    const std::optional<RunOutcome> outcome = runToEnd(plan);
    ASSERT_TRUE(outcome) << "the run did not end";
    EXPECT_EQ(outcome->errors, 0) << outcome->report.toStdString();
    EXPECT_TRUE(reportLines(outcome->report)
                    .contains(QStringLiteral("Excluidos por el patrón «*.{iso,exe}»: 2 archivos "
                                             "de ") +
                              documents))
        << outcome->report.toStdString();
    const auto copied = treeDigest(backedUpFolder(account, documents));
    EXPECT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.count("carta.txt"), 1u);
}

} // namespace
