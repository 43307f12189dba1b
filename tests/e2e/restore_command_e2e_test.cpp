// "quorvane /Restaurar <folder> <target>" as a user types it with no display: the real
// daemon, a WebDAV account on loopback, and the built program in a temporary program folder.
#include "backup_program.h"

#include "platform/system_info.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs restores through the command line and compares the files that come back, the messages and
// the exit code with what the account held. RestoreCommand writes the settings but leaves the
// account stopped, so that a test can first put files on it and then start it, usually through
// startAccountHolding(). RestoreCommandAsOf places its own dated files and starts the account in
// SetUp, so its tests go straight to run(). A restored folder lands under its own name inside the
// target, which is why the expected paths end in the last part of `tree`.
constexpr int runLimitMs = 120000;

class RestoreCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // QUORVANE_BUILD_DIR is joined to the text before it by the compiler, so it has to be
        // defined as a string literal.
        ASSERT_TRUE(program.installed()) << "the built program is missing: " QUORVANE_BUILD_DIR;
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(restored.isValid());
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, endpoint.url(notificationPath)));
        // Only the path is set here; a test that needs the folder on disk writes files into it.
        // The space, the ñ and the & make the name go through the command line, the daemon and
        // WebDAV addresses, where such characters need care.
        tree = source.filePath(QStringLiteral("Docs ñ & co"));
    }

    // Puts files on the account as a backup of `tree` would have put them, then starts the
    // account (the server keeps what it lists for minutes: files put in later behind its back
    // stay unseen).
    void startAccountHolding(const std::map<QString, QByteArray>& files) {
        // A name may hold subfolders, as "sub/perdido.bin" does. A failed ASSERT returns from this
        // helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
        for (const auto& [name, content] : files)
            ASSERT_TRUE(writeTreeFile(backedUpFolder(account, tree) + u'/' + name, content));
        ASSERT_TRUE(account.start());
    }

    // Runs the program with the arguments and returns its exit code (-1: it did not end).
    int run(const QStringList& arguments) { return program.runToEnd(arguments, runLimitMs); }

    int restore(const QString& folder, const QString& target) {
        return run({QStringLiteral("/Restaurar"), folder, target});
    }

    // Members are destroyed in reverse order, so `program` goes first, while the account, the
    // endpoint and the temporary folders it works with still exist.
    WebDavServer account{accountUser, accountPassword};
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    QTemporaryDir source;
    QTemporaryDir restored;
    QString tree;
    BackupProgram program;
};

TEST_F(RestoreCommand, BackedUpFolderComesBackWholeAfterLocalChanges) {
    // The account starts empty: in this test the program's own backup fills it, so copy and
    // restore are checked against each other.
    ASSERT_NO_FATAL_FAILURE(startAccountHolding({}));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/informe.txt"), "versión copiada"));
    // 1048579 bytes is 1 MiB (1048576) plus 3, so the size is not a whole number of blocks.
    ASSERT_TRUE(
        writeTreeFile(tree + QStringLiteral("/sub carpeta/datos.bin"), randomBytes(1048579)));
    // On disk the name is b"c\d.txt: a quote and a backslash, both legal in a Linux file name and
    // both special inside quoted strings.
    ASSERT_TRUE(
        writeTreeFile(tree + QStringLiteral("/sub carpeta/b\"c\\d.txt"), randomBytes(5000)));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/vacío.txt"), QByteArray()));
    program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({tree}));
    ASSERT_EQ(run({QStringLiteral("/Backup")}), 0) << program.messages().toStdString();
    // Taken before the local changes below, so it describes what was backed up and not what the
    // folder holds at the time of the restore.
    const auto backedUp = treeDigest(tree);
    ASSERT_EQ(backedUp.size(), 4u);

    // The user changes one file and loses two.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/informe.txt"), "cambiado después"));
    ASSERT_TRUE(QFile::remove(tree + QStringLiteral("/sub carpeta/datos.bin")));
    ASSERT_TRUE(QFile::remove(tree + QStringLiteral("/vacío.txt")));

    // Neither "nueva" nor "carpeta" exists yet, so the restore has to create the whole path.
    const QString target = restored.filePath(QStringLiteral("nueva/carpeta"));
    EXPECT_EQ(restore(tree, target), 0) << program.messages().toStdString();
    EXPECT_EQ(treeDigest(target + QStringLiteral("/Docs ñ & co")), backedUp)
        << program.messages().toStdString();
    const QString messages = program.messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("Restaurando ") + computerName()))
        << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Restauración terminada: ") + target))
        << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Restaurados 4 archivos")))
        << messages.toStdString();
    // Nothing stood in the new target, so the notice about files that are not overwritten must not
    // appear.
    EXPECT_FALSE(messages.contains(QStringLiteral("no se sobrescriben"))) << messages.toStdString();
    EXPECT_EQ(endpoint.requests().size(), 1u) << "only the backup run posts a report";
}

TEST_F(RestoreCommand, RestoreInPlaceKeepsTheChangedFileAndBringsBackTheMissingOnes) {
    // Quotes in the folder's name must reach the daemon escaped, not end its strings.
    tree = source.filePath(QStringLiteral("Docs \"entre comillas\" ñ"));
    // Comes after the new value of `tree`, from which the helper works out where the files go on
    // the account.
    ASSERT_NO_FATAL_FAILURE(
        startAccountHolding({{QStringLiteral("informe.txt"), "copia"},
                             {QStringLiteral("sub/perdido.bin"), randomBytes(70000)},
                             {QStringLiteral("otro.txt"), "otro"},
                             {QStringLiteral("programa.exe"), "copiado antes"}}));
    // This file exists on both sides with different content, and "nuevo.txt" only locally: the
    // restore must neither overwrite the first nor delete the second.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/informe.txt"), "cambiado por el usuario"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/nuevo.txt"), "solo local"));

    // The folder's parent as target: the folder comes back in its own place.
    EXPECT_EQ(restore(tree, source.path()), 0) << program.messages().toStdString();
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/informe.txt")), "cambiado por el usuario");
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/nuevo.txt")), "solo local");
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/otro.txt")), "otro");
    // Copied before the exclusion ("*.{iso,exe}") was set: on the account, so it comes back.
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/programa.exe")), "copiado antes");
    // The random content was not kept in a variable, so the account's own copy serves as the
    // reference.
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/sub/perdido.bin")),
              fileBytes(backedUpFolder(account, tree) + QStringLiteral("/sub/perdido.bin")));
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("Los archivos que ya existen no se sobrescriben.")))
        << program.messages().toStdString();
}

// Handed to the instance that runs (its working folder elsewhere), a relative target still
// means the folder where the command was typed.
TEST_F(RestoreCommand, AHandedRestoreTakesARelativeTargetFromWhereItWasTyped) {
    ASSERT_NO_FATAL_FAILURE(startAccountHolding({{QStringLiteral("informe.txt"), "copia"}}));
    program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({tree}));
    // Two separate working folders tell the two readings of "restaurado" apart: it must appear in
    // `typedIn` and not in `instanceFolder`.
    QTemporaryDir instanceFolder;
    QTemporaryDir typedIn;
    program.process.setWorkingDirectory(instanceFolder.path());
    // Started without arguments, the program stays running and can take the command of a second
    // process. Its daemon showing up is the sign that it has got that far.
    program.start({});
    ASSERT_TRUE(waitUntil([&] { return daemonsOf(program.folder).size() == 1; }, 60000))
        << program.messages().toStdString();

    // A plain QProcess, because `program` already holds the running instance. It starts the same
    // executable from the same program folder, which is how the two belong together.
    QProcess handing;
    handing.setProcessEnvironment(environmentWithoutDisplay());
    handing.setWorkingDirectory(typedIn.path());
    handing.start(program.folder.file(QStringLiteral("quorvane")),
                  {QStringLiteral("/Restaurar"), tree, QStringLiteral("restaurado")});
    ASSERT_TRUE(handing.waitForFinished(runLimitMs));
    // The instance does the restore, yet its messages and its result must come back to the process
    // where the command was typed.
    const QString lines = QString::fromUtf8(handing.readAllStandardError());
    EXPECT_EQ(handing.exitCode(), 0) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Restauración terminada: ") + typedIn.path() +
                               QStringLiteral("/restaurado")))
        << lines.toStdString();
    EXPECT_EQ(fileBytes(typedIn.filePath(QStringLiteral("restaurado/Docs ñ & co/informe.txt"))),
              "copia");
    EXPECT_FALSE(QFileInfo::exists(instanceFolder.filePath(QStringLiteral("restaurado"))));
    EXPECT_EQ(program.process.state(), QProcess::Running) << "the restore ran in the instance";
    // The instance does not end by itself, and killing it does not take its daemon along, so the
    // daemon is stopped separately.
    program.process.kill();
    program.process.waitForFinished(5000);
    stopDaemonsOf(program.folder);
}

TEST_F(RestoreCommand, RefusedRestoresEndWithAStatusAndAMessageAndCopyNothing) {
    ASSERT_NO_FATAL_FAILURE(startAccountHolding({{QStringLiteral("a.txt"), "a"}}));
    // A plain file cannot have anything below it, so a target under it can never be created,
    // whatever the user's permissions.
    const QString aFile = restored.filePath(QStringLiteral("un archivo"));
    ASSERT_TRUE(writeTreeFile(aFile, "x"));
    // Status 4 is expected when the folder is not on the account and 5 for the other refusals. The
    // first message names the path on the account, the computer name followed by the local path:
    // for a computer "pc" and a source /tmp/x it reads "pc/tmp/x/nunca copiada".
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString message;
    } cases[] = {
        {"folder not on the account",
         {"/Restaurar", source.filePath(QStringLiteral("nunca copiada")), restored.path()},
         4,
         QStringLiteral("La carpeta %1/nunca copiada no está en la cuenta.")
             .arg(computerName() + QDir::cleanPath(source.path()))},
        {"target that cannot be written",
         {"/Restaurar", tree, aFile + QStringLiteral("/dentro")},
         5,
         QStringLiteral("No se puede escribir en la carpeta de destino %1/dentro/Docs ñ & co.")
             .arg(aFile)},
        {"target inside the restored folder",
         {"/Restaurar", tree, tree + QStringLiteral("/vuelta")},
         5,
         QStringLiteral("está dentro de la carpeta que se restaura")},
        {"no target", {"/Restaurar", tree}, 5, QStringLiteral("Uso: quorvane /Restaurar")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.arguments), c.exitCode) << program.messages().toStdString();
        EXPECT_TRUE(program.messages().contains(c.message)) << program.messages().toStdString();
        // Checked after each case, so a refused restore that left even an empty folder in the
        // target is caught in the case that made it.
        EXPECT_EQ(QDir(restored.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("un archivo")});
        // `tree` exists on the account but not on disk in this test, so the third case has to be
        // refused by comparing paths alone.
        EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/vuelta")));
    }
}

// The account as three runs left it: "informe.txt" was replaced on 10 January at noon (its old
// copy kept in that run's version folder) and written again on the 11th with "nuevo.txt".
class RestoreCommandAsOf : public RestoreCommand {
  protected:
    void SetUp() override {
        // The base goes first because it sets `tree`, from which the paths below are built.
        RestoreCommand::SetUp();
        const QDateTime eleventh(QDate(2026, 1, 11), QTime(9, 0));
        // The version folder is named after the moment of its run, 10 January at 12:00:00, and
        // repeats the full local path of the copied folder below that name.
        const QString versions = account.root() + computerName() +
                                 QStringLiteral("/.versiones/2026-01-10_120000") +
                                 QDir::cleanPath(tree);
        const struct {
            QString path;
            QByteArray content;
        } files[] = {
            {backedUpFolder(account, tree) + QStringLiteral("/informe.txt"), "versión del 11"},
            {backedUpFolder(account, tree) + QStringLiteral("/nuevo.txt"), "nuevo el 11"},
            {versions + QStringLiteral("/informe.txt"), "versión de antes"},
        };
        for (const auto& file : files) {
            ASSERT_TRUE(writeTreeFile(file.path, file.content));
            QFile written(file.path);
            // ReadWrite opens the file without emptying it, and setFileTime needs it open.
            ASSERT_TRUE(written.open(QIODevice::ReadWrite));
            // Fixed times keep the results independent of the day the test runs. The old copy also
            // gets the 11th, yet it must come back for earlier dates, so the date in its version
            // folder's name has to decide and not its own time.
            ASSERT_TRUE(written.setFileTime(eleventh, QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(account.start());
    }
};

TEST_F(RestoreCommandAsOf, EachDateFormBringsBackWhatTheFolderHeldThen) {
    // "nuevo.txt" is absent from this set because it has no copy older than the 11th.
    const std::map<std::string, std::string> before{{"informe.txt", "versión de antes"}};
    const std::map<std::string, std::string> after{{"informe.txt", "versión del 11"},
                                                   {"nuevo.txt", "nuevo el 11"}};
    // The replacement at 12:00 on the 10th is the border. The end of the 9th and 11:59 on the 10th
    // both fall before it and give the old text, while the 12th is later than both runs and gives
    // the current files.
    const struct {
        const char* name;
        QStringList date;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"a day: as it was when the day was over", {"2026-01-09"}, before},
        {"a day and a minute in one argument", {"2026-01-10 11:59"}, before},
        {"a day and a minute unquoted", {"2026-01-10", "11:59"}, before},
        {"a day after the last run", {"2026-01-12"}, after},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each round, "1" to "4": existing files are not overwritten, so a shared
        // one would show the files of an earlier case.
        const QString target = restored.filePath(QString::number(++round));
        EXPECT_EQ(run(QStringList{QStringLiteral("/Restaurar"), tree, target} + c.date), 0)
            << program.messages().toStdString();
        std::map<std::string, std::string> files;
        // The digests only supply the names; the content is read again so that a failure shows
        // readable text. Comparing whole maps also catches a file too many or one missing.
        for (const auto& [name, digest] : treeDigest(target + QStringLiteral("/Docs ñ & co")))
            files[name] =
                fileBytes(target + QStringLiteral("/Docs ñ & co/") + QString::fromStdString(name))
                    .toStdString();
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(RestoreCommandAsOf, ABadDateRestoresNothingAndSaysWhatItTakes) {
    const QString target = restored.filePath(QStringLiteral("destino"));
    // A day that does not exist, a form with slashes and an hour past 23. The message must quote
    // the argument whole, including the time in the last one.
    for (const char* date : {"2026-02-30", "10/01/2026", "2026-01-10 25:00"}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(run({QStringLiteral("/Restaurar"), tree, target, QString::fromUtf8(date)}), 5)
            << program.messages().toStdString();
        EXPECT_TRUE(program.messages().contains(
            QStringLiteral("La fecha «%1» no es válida").arg(QString::fromUtf8(date))))
            << program.messages().toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(RestoreCommandAsOf, AFileWrittenAfterTheDateIsLeftOut) {
    const QString target = restored.filePath(QStringLiteral("destino"));
    // The date is earlier than anything on the account, yet "informe.txt" still comes back: the
    // copy replaced on the 10th is the oldest state known for it.
    EXPECT_EQ(run({QStringLiteral("/Restaurar"), tree, target, QStringLiteral("2025-12-31")}), 0)
        << program.messages().toStdString();
    EXPECT_EQ(fileBytes(target + QStringLiteral("/Docs ñ & co/informe.txt")), "versión de antes");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Docs ñ & co/nuevo.txt")));
}

TEST_F(RestoreCommand, UnreachableAccountEndsWithAStatusAndAMessage) {
    ASSERT_NO_FATAL_FAILURE(startAccountHolding({{QStringLiteral("a.txt"), "a"}}));
    // Stopped after a proper start, so the settings are valid and the server's absence is the sole
    // cause of the failure.
    account.stop();
    // Status 5, not the 4 of a folder that is not on the account: an account that cannot be read
    // says nothing about what it holds.
    EXPECT_EQ(restore(tree, restored.path()), 5) << program.messages().toStdString();
    EXPECT_TRUE(program.messages().contains(QStringLiteral("No se puede leer la cuenta: ")))
        << program.messages().toStdString();
    // Not even the restored folder's own name may be left in the target.
    EXPECT_TRUE(QDir(restored.path()).isEmpty());
}

} // namespace
