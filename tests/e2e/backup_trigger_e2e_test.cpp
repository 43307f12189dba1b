// How "/Backup" is recorded in the history, as the real program is started: by a person at a
// terminal or inside a desktop session ("manual"), by cron with neither ("programada"), and
// handed to a running instance (as the running instance records any handed start).
#include "backup_program.h"

#include "backup/run_history.h"
#include "support/http_test_server.h"
#include "support/pseudo_terminal.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int runLimitMs = 120000;

// DesktopSession and Cron are started in the same way and differ just in the DISPLAY variable; the
// two terminal starts differ in whether an instance is already running.
enum class Start { Terminal, DesktopSession, Cron, HandedFromTerminal };

// The account, the endpoint and the source tree serve all four cases, while each case gets its own
// program folder. The history therefore starts empty each time and must hold exactly one run at
// the end.
TEST(BackupTrigger, APersonsStartIsManualAndTheSchedulesIsScheduled) {
    WebDavServer account{accountUser, accountPassword};
    ASSERT_TRUE(account.start());
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });
    QTemporaryDir source;
    const QString data = source.filePath(QStringLiteral("datos"));
    ASSERT_TRUE(writeTreeFile(data + QStringLiteral("/a.txt"), randomBytes(100)));
    // The last row is typed at a terminal like the first, yet expects the scheduled trigger: the
    // instance that receives the start records it, not the command that was typed.
    const struct {
        const char* name;
        Start start;
        RunTrigger recorded;
    } cases[] = {
        {"typed at a terminal", Start::Terminal, RunTrigger::Button},
        {"started inside a desktop session", Start::DesktopSession, RunTrigger::Button},
        {"started by cron", Start::Cron, RunTrigger::Scheduled},
        {"handed from a terminal to a running instance", Start::HandedFromTerminal,
         RunTrigger::Scheduled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupProgram program;
        ASSERT_TRUE(program.installed());
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, endpoint.url(notificationPath)));
        program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({data}));
        const QString executable = program.folder.file(QStringLiteral("quorvane"));
        const QStringList terminalEnvironment = environmentWithoutDisplay().toStringList();
        // Stays empty when the program did not end within the limit, which the comparison with 0
        // below reports as a failure, as it does any other exit code.
        std::optional<int> status;
        QString output;
        switch (c.start) {
        case Start::Terminal: {
            // This run does not go through the QProcess of BackupProgram, so its text comes from
            // the terminal and messages() would not have it.
            const TerminalRun run = runAtTerminal(executable, {QStringLiteral("/Backup")},
                                                  terminalEnvironment, runLimitMs);
            status = run.ended ? std::optional(run.exitCode) : std::nullopt;
            output = QString::fromUtf8(run.output);
            break;
        }
        case Start::DesktopSession:
        case Start::Cron: {
            QProcessEnvironment environment = environmentWithoutDisplay();
            // The base environment has had both display variables removed, so this one setting is
            // the whole difference between the two cases, wherever the tests themselves are run.
            if (c.start == Start::DesktopSession)
                environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
            program.start({QStringLiteral("/Backup")}, environment);
            if (program.waitForEnd(runLimitMs))
                status = program.process.exitCode();
            output = program.messages();
            break;
        }
        case Start::HandedFromTerminal: {
            program.start({}); // the tray program, with no display: its window offscreen
            // The daemon shows that the instance is up. Typing the command earlier could find no
            // instance to hand the start to, and the case would then test a plain terminal start.
            ASSERT_TRUE(waitUntil([&] { return !daemonsOf(program.folder).empty(); }, 30000))
                << program.messages().toStdString();
            const TerminalRun run = runAtTerminal(executable, {QStringLiteral("/Backup")},
                                                  terminalEnvironment, runLimitMs);
            // This is the exit code of the command that handed the start over, not of the running
            // instance, which is stopped just below.
            status = run.ended ? std::optional(run.exitCode) : std::nullopt;
            output = QString::fromUtf8(run.output);
            program.process.terminate(); // a logout: the running instance stops its daemon
            EXPECT_TRUE(program.waitForEnd(30000));
            break;
        }
        }
        EXPECT_EQ(status, 0) << output.toStdString();
        RunHistory history;
        ASSERT_TRUE(readRunHistory(program.folder.file(QStringLiteral("Historial.jsonl")), history,
                                   nullptr));
        // Must stop the test when it fails, since front() below needs an entry.
        ASSERT_EQ(history.runs.size(), 1u) << output.toStdString();
        EXPECT_EQ(history.runs.front().trigger, c.recorded);
        // Checked before the cleanup on the next line; the other way round, a daemon left running
        // would go unnoticed.
        EXPECT_TRUE(waitUntil([&] { return daemonsOf(program.folder).empty(); }, 10000));
        stopDaemonsOf(program.folder); // whatever a failed case left behind
    }
}

} // namespace
