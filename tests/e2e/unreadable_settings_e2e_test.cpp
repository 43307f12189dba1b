// The settings file or the folder list is there but cannot be read (a folder in its place):
// every command says which file and why, never that a setting is missing.
#include "backup_program.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Puts a folder in the place of one of the two files and runs a command, for all six pairs of file
// and command. The command must fail and name the file and the cause.
constexpr int runLimitMs = 60000;

TEST(UnreadableSettings, EveryCommandSaysWhichFileCouldNotBeRead) {
    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source;
    const QString data = source.filePath(QStringLiteral("datos"));
    ASSERT_TRUE(writeTreeFile(data + QStringLiteral("/a.txt"), "a"));
    // Restoring needs a folder and a destination as well. The account's server is not started,
    // since the commands should stop at the unreadable file.
    const QStringList commands[] = {
        {QStringLiteral("/Backup")},
        {QStringLiteral("/Verificar")},
        {QStringLiteral("/Restaurar"), data, source.filePath(QStringLiteral("destino"))},
    };
    for (const QString& unreadable :
         {QStringLiteral("Quorvane.conf"), QStringLiteral("Quorvane.lst")}) {
        for (const QStringList& command : commands) {
            SCOPED_TRACE((unreadable + u' ' + command.first()).toStdString());
            // A new program folder for each pair, so the file spoiled in one round is whole again
            // in the next.
            BackupProgram program;
            ASSERT_TRUE(program.installed());
            program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                     accountSettings(account, QString()));
            program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({data}));
            // The file has to go first, because a folder cannot be made under a name that is
            // taken.
            ASSERT_TRUE(QFile::remove(program.folder.file(unreadable)));
            ASSERT_TRUE(QDir(program.folder.path()).mkdir(unreadable));
            const int status = program.runToEnd(command, runLimitMs);
            const QString messages = program.messages();
            EXPECT_NE(status, 0) << messages.toStdString();
            EXPECT_TRUE(messages.contains(
                QStringLiteral("No se pudo leer %1: es una carpeta").arg(unreadable)))
                << messages.toStdString();
            // These texts would send the user after the wrong cause.
            for (const QString& untrue :
                 {QStringLiteral("Indique el servidor"), QStringLiteral("Cannot open file"),
                  QStringLiteral("No se puede leer la cuenta")})
                EXPECT_FALSE(messages.contains(untrue)) << messages.toStdString();
            // The daemon may outlast a failed command, so it is stopped while its folder still
            // exists.
            stopDaemonsOf(program.folder);
        }
    }
}

} // namespace
