// "quorvane /Verificar" as a user types it with no display: the real daemon, a WebDAV account
// on loopback and the built program in a temporary program folder. The account's files are
// damaged while its server is stopped (it keeps what it lists for minutes).
#include "backup_program.h"

#include "backup/run_history.h"
#include "support/http_test_server.h"
#include "verify/coverage.h"
#include "verify/mend_list.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Two minutes for each run of the program; `run` passes it on every call, so a test with several
// runs gets the full limit for each one.
constexpr int runLimitMs = 120000;

// Every entry under `root` (folders too) with its size, time and permissions: a verification
// must leave the user's folder exactly as it was.
std::map<QString, QString> folderState(const QString& root) {
    // Keyed by path, so two snapshots compare equal whatever order the iterator walks the folders
    // in.
    std::map<QString, QString> state;
    // Hidden and system entries are asked for as well; without those flags a dot file or a broken
    // link left in the user's folder would go unseen.
    QDirIterator entries(root,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // File contents are not read: a file rewritten at its old size shows up through its
        // modification time, taken in milliseconds.
        state[entry.filePath()] = QStringLiteral("%1 %2 %3")
                                      .arg(entry.size())
                                      .arg(entry.lastModified().toMSecsSinceEpoch())
                                      .arg(static_cast<int>(entry.permissions()));
    }
    return state;
}

// The prefix must stand at the very start of the line, since trimming comes after the match. A
// line that matches two prefixes is returned twice, so callers pass prefixes that exclude each
// other.
QStringList linesStartingWith(const QString& text, const QStringList& prefixes) {
    QStringList found;
    for (const QString& line : text.split(QLatin1Char('\n')))
        for (const QString& prefix : prefixes)
            if (line.startsWith(prefix))
                found << line.trimmed();
    // Sorted so that the order in which the program reports differences does not matter. Expected
    // lists must be written in the same order: "Contenido", then "Falta", then "Tamaño".
    found.sort();
    return found;
}

// Matches files as well as folders, hidden ones too, so anything left in the temporary folder
// under this prefix counts as a leftover.
QStringList scratchFolders() {
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("quorvane-verificacion-*")}, QDir::AllEntries | QDir::Hidden);
}

// Fixture that runs the built program as a separate process against a local account. googletest
// builds a new one for each test, so account, program folder and source tree start afresh. Tests
// call `run`, then read `program.messages()` and the files in the program folder. The settings and
// folder list written in `SetUp` are defaults that a test may overwrite before a run.
class VerifyCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT here keeps the test body from running. QUORVANE_BUILD_DIR is joined to
        // the text before it by the preprocessor, so it has to be defined as a string literal.
        ASSERT_TRUE(program.installed()) << "the built program is missing: " QUORVANE_BUILD_DIR;
        ASSERT_TRUE(source.isValid());
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, endpoint.url(notificationPath)));
        // The name mixes a space, a non-ASCII letter, pattern brackets and an ampersand, so a path
        // used as a pattern or passed on unquoted would not find the folder.
        tree = source.filePath(QStringLiteral("Docs ñ [1] & co"));
        program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({tree}));
        ASSERT_TRUE(account.start());
    }

    // Returns the program's exit status. For /Verificar the tests here expect 0 when no fault is
    // found, 1 when files differ, 4 with no folders listed and 5 when a folder or its copy cannot
    // be read.
    int run(const QStringList& arguments) { return program.runToEnd(arguments, runLimitMs); }

    // Path on disk of the account's copy of a file, which lets a test damage it without going
    // through the server.
    QString onAccount(const QString& name) const {
        return backedUpFolder(account, tree) + u'/' + name;
    }

    WebDavServer account{accountUser, accountPassword};
    // Stands in for the address reports are posted to: it accepts every request and records it, so
    // a test can count the posts.
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    QTemporaryDir source;
    QString tree;
    BackupProgram program;
};

TEST_F(VerifyCommand, NamesWhatTheAccountLostAndTheNextBackupMendsIt) {
    const QByteArray sameSize = randomBytes(70000);
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/borrado.txt"), randomBytes(3000)));
    // Braces and an asterisk are pattern characters too, here in a file name, and the file sits in
    // a subfolder.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/sub/mismo tamaño {a}*.bin"), sameSize));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/cortado.bin"), randomBytes(50000)));
    // The control: it is left alone on both sides and must not be named in any difference.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/intacto.txt"), "intacto"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/tocado después.txt"), "antes"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/excluido.iso"), "no se copia"));
    ASSERT_EQ(run({QStringLiteral("/Backup")}), 0) << program.messages().toStdString();

    // The server loses one file, keeps one damaged at its size and one cut short.
    account.stop();
    ASSERT_TRUE(QFile::remove(onAccount(QStringLiteral("borrado.txt"))));
    QByteArray damaged = sameSize;
    // Inverting every bit guarantees a different byte, whatever the random value was. The length
    // stays 70000, so a comparison by size cannot notice it; the contents have to be read.
    damaged[35000] = static_cast<char>(~damaged[35000]);
    ASSERT_TRUE(writeTreeFile(onAccount(QStringLiteral("sub/mismo tamaño {a}*.bin")), damaged));
    ASSERT_TRUE(writeTreeFile(onAccount(QStringLiteral("cortado.bin")),
                              fileBytes(tree + QStringLiteral("/cortado.bin")).left(20000)));
    ASSERT_TRUE(account.start());
    // The user changes a file after the backup: not on the account yet, and no fault.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/tocado después.txt"), "cambiado después"));

    // Taken after the user's last edit and just before the verification, so any change found later
    // comes from the verification itself.
    const auto userFolder = folderState(source.path());
    ASSERT_EQ(run({QStringLiteral("/Verificar")}), 1) << program.messages().toStdString();
    const QString messages = program.messages();
    EXPECT_EQ(
        linesStartingWith(messages, {QStringLiteral("Falta en la cuenta: "),
                                     QStringLiteral("Tamaño distinto: "),
                                     QStringLiteral("Contenido distinto: ")}),
        (QStringList{QStringLiteral("Contenido distinto: ") + tree +
                         QStringLiteral("/sub/mismo tamaño {a}*.bin"),
                     QStringLiteral("Falta en la cuenta: ") + tree + QStringLiteral("/borrado.txt"),
                     QStringLiteral("Tamaño distinto: ") + tree + QStringLiteral("/cortado.bin")}))
        << messages.toStdString();
    // A file edited since the last backup is listed apart from the faults, and the history below
    // counts 3 errors without it.
    EXPECT_EQ(linesStartingWith(messages, {QStringLiteral("Pendiente")}),
              QStringList{QStringLiteral("Pendiente (cambiado desde la última copia): ") + tree +
                          QStringLiteral("/tocado después.txt")})
        << messages.toStdString();
    // Six files are in the folder. The excluded .iso and the pending one are not counted, which
    // leaves 4, the missing file among them.
    EXPECT_TRUE(messages.contains(QStringLiteral("Verificación terminada: 4 archivos comprobados")))
        << messages.toStdString();
    EXPECT_EQ(folderState(source.path()), userFolder) << "a verification only reads the folders";
    EXPECT_TRUE(scratchFolders().isEmpty()) << scratchFolders().join(u' ').toStdString();

    const RunHistory history =
        parseRunHistory(program.folder.read(QStringLiteral("Historial.jsonl")));
    // Asserted because the next lines index the list. The newest run comes first: the verification
    // is entry 0 and the backup entry 1.
    ASSERT_EQ(history.runs.size(), 2u);
    EXPECT_EQ(history.runs[0].trigger, RunTrigger::Verification);
    EXPECT_EQ(history.runs[0].errors, 3);
    EXPECT_TRUE(history.runs[0].report.contains(QStringLiteral("Falta en la cuenta: ") + tree))
        << history.runs[0].report.toStdString();
    EXPECT_TRUE(QFile::exists(program.folder.file(QStringLiteral("Quorvane.reparar"))));

    // The next backup sends the three again, the damaged one whatever its size says.
    ASSERT_EQ(run({QStringLiteral("/Backup")}), 0) << program.messages().toStdString();
    EXPECT_FALSE(QFile::exists(program.folder.file(QStringLiteral("Quorvane.reparar"))));
    auto expected = treeDigest(tree);
    // Erasing must remove exactly one entry, which proves the .iso was in the user's folder and
    // that its absence from the account is due to the exclusion.
    ASSERT_EQ(expected.erase("excluido.iso"), 1u);
    EXPECT_EQ(treeDigest(backedUpFolder(account, tree)), expected)
        << account.output().toStdString();

    // Now 5 files are checked instead of 4, because the backup has sent the edited file and it is
    // no longer pending.
    EXPECT_EQ(run({QStringLiteral("/Verificar")}), 0) << program.messages().toStdString();
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("Verificación terminada: 5 archivos comprobados")))
        << program.messages().toStdString();
    // Four runs have been made so far, two backups and two verifications, so a verification that
    // posted would raise the count.
    EXPECT_EQ(endpoint.requests().size(), 2u) << "only the backup runs post a report";

    // So small a backup is compared whole, and the round over it said complete and kept.
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("Cobertura: toda la copia comparada byte a byte en la vuelta terminada")))
        << program.messages().toStdString();
    const QString coverageFile = program.folder.file(QStringLiteral("Quorvane.cobertura"));
    QString reason;
    // Asserted first because the next line dereferences the result of a second read.
    ASSERT_TRUE(readCoverage(coverageFile, &reason)) << reason.toStdString();
    EXPECT_TRUE(readCoverage(coverageFile, &reason)->lastRoundCompleted.isValid());
    // A damaged record of the round is said, and a new round begins.
    program.folder.writeFile(QStringLiteral("Quorvane.cobertura"), "{\"desde\":");
    // The broken record does not count as a fault: the exit status is still 0.
    EXPECT_EQ(run({QStringLiteral("/Verificar")}), 0) << program.messages().toStdString();
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("(no es un registro de cobertura): la comparación byte a byte empieza una "
                       "vuelta nueva.")))
        << program.messages().toStdString();
    // The file can be read again, so the run replaced the broken text with a valid record.
    EXPECT_TRUE(readCoverage(coverageFile, &reason)) << reason.toStdString();
}

TEST_F(VerifyCommand, AScheduledRunIsFollowedByASmallVerificationWhenAsked) {
    // Replaces the settings from `SetUp` with the same ones plus the line that asks for a
    // verification after the backup.
    program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                             accountSettings(account, endpoint.url(notificationPath)) +
                                 "verificar=1\n");
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/grande.bin"), randomBytes(12000000)));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/pequeño.txt"), randomBytes(5000)));
    ASSERT_EQ(run({QStringLiteral("/Backup")}), 0) << program.messages().toStdString();

    const RunHistory history =
        parseRunHistory(program.folder.read(QStringLiteral("Historial.jsonl")));
    // A single /Backup command leaves two entries in the history, the backup and the verification
    // that followed it.
    ASSERT_EQ(history.runs.size(), 2u) << program.messages().toStdString();
    EXPECT_EQ(history.runs[1].trigger, RunTrigger::Scheduled);
    EXPECT_EQ(history.runs[0].trigger, RunTrigger::Verification);
    EXPECT_EQ(history.runs[0].jobs, 2) << "both files checked by size";
    EXPECT_EQ(history.runs[0].errors, 0) << history.runs[0].report.toStdString();
    // The sample keeps to its small bound: the small file whole, then as much of the large one
    // as is left, read where it lies on the account.
    EXPECT_EQ(history.runs[0].bytes, 10 * 1024 * 1024);
    // The bound is 10 * 1024 * 1024 = 10485760 bytes. The small file takes 5000, leaving 10480760
    // for the large one, shown as 10.48 MB in decimal units out of 12000000.
    EXPECT_TRUE(history.runs[0].report.contains(
        QStringLiteral("Comparado en parte: %1/grande.bin (10.48 MB de 12.00 MB, desde el byte 0)")
            .arg(tree)))
        << history.runs[0].report.toStdString();
    EXPECT_TRUE(program.messages().contains(QStringLiteral("Verificación terminada")))
        << program.messages().toStdString();
}

TEST_F(VerifyCommand, EndsWithAStatusWhenThereIsNothingOrNoOneToAsk) {
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/a.txt"), "a"));
    // No backup is run in this test, so the account holds no copy of the folder. With the server
    // up that is a missing file and status 1; with it down nothing can be compared and the status
    // is 5.
    const struct {
        const char* name;
        QByteArray folderList;
        bool accountUp;
        int exitCode;
        QString message;
    } cases[] = {
        {"no folders", QByteArray(), true, 4, QStringLiteral("No hay carpetas que verificar.")},
        {"a folder never backed up", folderListFile({tree}), true, 1,
         QStringLiteral("Falta en la cuenta: ") + tree + QStringLiteral("/a.txt")},
        {"a folder that is gone", folderListFile({tree + QStringLiteral("/nada")}), true, 5,
         QStringLiteral("no existe en este equipo")},
        {"the account does not answer", folderListFile({tree}), false, 5,
         QStringLiteral("No se puede leer la copia de ") + tree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program.folder.writeFile(QStringLiteral("Quorvane.lst"), c.folderList);
        // The server is not started again inside the loop, so a case with the account down has to
        // stay last.
        if (!c.accountUp)
            account.stop();
        EXPECT_EQ(run({QStringLiteral("/Verificar")}), c.exitCode)
            << program.messages().toStdString();
        EXPECT_TRUE(program.messages().contains(c.message)) << program.messages().toStdString();
    }
}

// A damaged list of files to send again is set aside as it was and said; what this verification
// finds is kept for the next run all the same.
TEST_F(VerifyCommand, ADamagedListOfFilesToSendAgainIsSetAsideAndWhatItFindsIsKept) {
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/perdido.txt"), randomBytes(3000)));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/intacto.txt"), "intacto"));
    ASSERT_EQ(run({QStringLiteral("/Backup")}), 0) << program.messages().toStdString();
    account.stop();
    ASSERT_TRUE(QFile::remove(onAccount(QStringLiteral("perdido.txt"))));
    ASSERT_TRUE(account.start());
    const QByteArray damaged = "[{\"carpeta\": \"/otra\", \"archi";
    // Written after the backup, so that the verification is the first run to meet the damaged
    // list.
    program.folder.writeFile(QStringLiteral("Quorvane.reparar"), damaged);

    ASSERT_EQ(run({QStringLiteral("/Verificar")}), 1) << program.messages().toStdString();
    const QStringList aside =
        QDir(program.folder.path()).entryList({QStringLiteral("Quorvane.reparar.danado-*")});
    // Exactly one file set aside; asserted because `aside[0]` is used below.
    ASSERT_EQ(aside.size(), 1) << program.messages().toStdString();
    EXPECT_EQ(program.folder.read(aside[0]), damaged);
    const QString messages = program.messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("estaba dañada")) &&
                messages.contains(program.folder.file(aside[0])))
        << messages.toStdString();
    std::vector<FileDifference> kept;
    QString reason;
    ASSERT_TRUE(
        readMendList(program.folder.file(QStringLiteral("Quorvane.reparar")), kept, &reason))
        << reason.toStdString();
    // The whole list is compared: neither the intact file nor anything from the damaged text may
    // appear in it. The name is relative to the backed-up folder, which is held separately.
    EXPECT_EQ(kept, (std::vector<FileDifference>{
                        {tree, QStringLiteral("perdido.txt"), DifferenceKind::Missing}}));
}

} // namespace
