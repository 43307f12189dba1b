// The start and the close against the real daemon: leftover daemons, credentials, the hidden
// window and the tray.
#include "devtools/loopback_port.h"
#include "devtools/stop_process.h"
#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "platform/process.h"
#include "platform/process_table.h"
#include "platform/socket_owner.h"
#include "rc/daemon_control.h"
#include "rc/daemon_port.h"
#include "rc/json_access.h"
#include "rc/rc_credentials.h"
#include "support/foreign_daemon.h"
#include "support/http_test_server.h"
#include "support/program_folder.h"
#include "support/recorded_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Each test gets its own program folder and drives a real Program through start(), closeProgram()
// and end(). Daemons are told apart by the folder path in their command line, so the checks count
// only those of the test at hand. The fixture's own client talks to a leftover daemon, while
// program->rclone is the connection the program chose, and several tests compare what the two see.
class StartAndClose : public ::testing::Test {
  protected:
    // These credentials belong to daemons the fixture starts itself. A start of the program makes
    // its own, so the client set up here fits a leftover daemon and not the one a later start()
    // brings up.
    void SetUp() override {
        credentials = newRcCredentials(folder.path());
        client.setCredentials(credentials);
    }
    // Runs also when an ASSERT has cut the test short. The window and the program go first, then
    // the daemons of the folder. The variable was set in this test process, so without the reset
    // every later test's daemon would inherit the slow bandwidth.
    void TearDown() override {
        end();
        stopDaemonsOf(folder);
        qunsetenv("RCLONE_BWLIMIT");
    }

    // After a start that needs no window, form stays null and only program may be read. With a
    // window, the start goes through FormCreate(), which is why program->start() is called on the
    // windowless path alone.
    void start(const QString& firstArgument, bool trayAvailable = true,
               std::chrono::milliseconds daemonStartLimit = std::chrono::seconds(30)) {
        StartOptions options;
        options.firstArgument = firstArgument;
        options.programFolder = folder.path();
        options.trayAvailable = trayAvailable;
        options.daemonStartLimit = daemonStartLimit;
        form.reset(); // a window made before shows the program it was made for
        program = std::make_unique<Program>(options);
        if (!options.windowed()) {
            program->start();
            return;
        }
        form = std::make_unique<TFormPrincipal>(*program);
        form->FormCreate();
    }

    // The program ends as the window's "Salir" ends it, or by itself without a window.
    void closeProgram() {
        if (form)
            form->close();
        else
            program->close();
    }

    // The window goes first because it was built on a reference to the program. This only destroys
    // the objects; a test that wants the effects of a close calls closeProgram() before. A second
    // call finds empty pointers and does nothing, as when TearDown() follows a test that ended the
    // program itself.
    void end() {
        form.reset();
        program.reset();
    }

    // A start that built no window counts as not shown.
    bool windowShown() const { return form && form->isVisible(); }

    // A daemon started the way the program starts it, before the program does.
    int startLeftoverDaemon(int port = defaultDaemonPort) {
        // The client is moved to the daemon's port first, because the wait below and the later
        // calls of the test go through it. The result is -1 unless exactly one daemon of this
        // folder is running, so callers assert a positive pid and must not have another one left
        // over.
        client.setPort(port);
        runProcess(
            daemonCommandLine(folder.path(), folder.path(), QStringLiteral("*.{iso,exe}"), port),
            false, false, daemonEnvironment(credentials));
        const QString settings = folder.file(QStringLiteral("Quorvane.conf"));
        waitForDaemon(client, std::chrono::seconds(30),
                      [&] { return portHolder(client.port(), settings); });
        const auto pids = ourDaemons();
        return pids.size() == 1 ? pids.front() : -1;
    }

    // A copy job that runs for a while: a large file through a slow daemon.
    void startSlowCopy() {
        const QString source = folder.path() + QStringLiteral("slow-source");
        QDir().mkpath(source);
        QFile big(source + QStringLiteral("/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 4 MiB at 200 KiB per second is 4096 / 200, about 20 seconds. Tests that need the daemon
        // busy must reach their last check within that time, and a smaller file or a higher limit
        // would let it turn idle under them.
        big.write(QByteArray(4 * 1024 * 1024, 'x'));
        big.close();
        // With _async the daemon answers at once and copies in the background. Without it the call
        // would return only after the copy, when the daemon is idle again.
        client.rc(QStringLiteral("sync/copy"),
                  QStringLiteral("{\"srcFs\":\"%1\",\"dstFs\":\"%2\",\"_async\":true}")
                      .arg(source, folder.path() + QStringLiteral("slow-destination")));
    }

    // The daemons started from this test's program folder; other rclone processes on the
    // machine (a developer's own, another test program's) do not count.
    std::vector<int> ourDaemons() const {
        // The result is a snapshot. A daemon that is about to end may still be in it, so a test
        // that expects one to go away by itself polls with waitUntil().
        std::vector<int> ours;
        for (int pid : pidsNamed(daemonExecutableName))
            if (commandLineOf(pid).contains(folder.path().toUtf8()))
                ours.push_back(pid);
        return ours;
    }

    // Members are destroyed in reverse order, so the window goes before the program, and the
    // folder last of all, once nothing here uses it any more.
    TemporaryProgramFolder folder;
    // Messages pile up over the whole test. One that starts the program several times clears the
    // list it checks before each pass.
    RecordedDialogs dialogs;
    RcCredentials credentials;
    TRcloneRC client;
    std::unique_ptr<Program> program;
    std::unique_ptr<TFormPrincipal> form;
};

TEST_F(StartAndClose, StartsHiddenAndMostrarShowsBackupsWithParametersInside) {
    start(QString());
    EXPECT_FALSE(windowShown());
    ASSERT_EQ(ourDaemons().size(), 1u);
    // QTabWidget signals a page change only when the index really changes. Going to another page
    // and back makes the checks below cover a window whose pages were already switched while
    // hidden.
    controlNamed<QTabWidget>(*form, "PageControl1")->setCurrentIndex(3);
    controlNamed<QTabWidget>(*form, "PageControl1")->setCurrentIndex(0);

    form->Mostrar1Click();
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(controlNamed<QTabWidget>(*form, "PageControl1")->currentWidget(),
              controlNamed<QWidget>(*form, "TabSheet1"));
    EXPECT_EQ(controlNamed<QTabWidget>(*form, "PGConfiguracion")->currentWidget(),
              controlNamed<QWidget>(*form, "TBParametros"));
    // The text after << is evaluated only when the check fails, that is when the list has an
    // element. That is why front() is not called on an empty list here or in the later tests.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

// The switch is compared letter for letter. "/backup" therefore counts as a normal start: the
// program keeps running with a hidden window, says nothing and its status stays Good. "/Backup"
// launches a run, which finds no folders and ends with NothingToDo.
TEST_F(StartAndClose, OnlyTheExactBackupSwitchStartsARun) {
    const struct {
        const char* name;
        QString argument;
        bool launches;
    } cases[] = {
        {"exact switch", QStringLiteral("/Backup"), true},
        {"other letter case", QStringLiteral("/backup"), false},
        {"no slash", QStringLiteral("Backup"), false},
        {"other text", QStringLiteral("/Otro"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.information.clear();
        start(c.argument);
        // With an empty folder list a launched run says so and the unattended program ends.
        EXPECT_EQ(program->ended(), c.launches);
        EXPECT_EQ(!dialogs.information.empty(), c.launches);
        EXPECT_EQ(program->exitStatus(), c.launches ? ExitStatus::NothingToDo : ExitStatus::Good);
        EXPECT_FALSE(windowShown());
        end();
    }
}

// The counterpart of the busy case below: with no job running, the old process is gone and exactly
// one daemon with another pid has taken its place.
TEST_F(StartAndClose, IdleLeftoverDaemonIsStoppedBeforeTheNewOneStarts) {
    const int leftover = startLeftoverDaemon();
    ASSERT_GT(leftover, 0);

    start(QString());
    EXPECT_FALSE(processRunning(leftover));
    const auto pids = ourDaemons();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_NE(pids.front(), leftover);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(StartAndClose, BusyLeftoverDaemonIsLeftRunningAndServesTheNewStart) {
    // Must be set before the daemon is started, since a process gets its environment at its
    // creation.
    qputenv("RCLONE_BWLIMIT", "200k"); // inherited by the daemon: the copy lasts
    const int leftover = startLeftoverDaemon();
    ASSERT_GT(leftover, 0);
    startSlowCopy();
    // The start gives the daemon the settings' bandwidth: the copy stays slow.
    folder.writeFile(QStringLiteral("Quorvane.conf"), "[Quorvane]\nbandwidth=200k\n");

    start(QString());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(processRunning(leftover));
    // The new start's own daemon found the port taken and ended; the leftover answers.
    EXPECT_TRUE(waitUntil([this] { return ourDaemons().size() == 1; }, 10000));
    // A daemon that had just been started would have no job. Finding this one busy shows that the
    // program's connection reaches the leftover with the running copy.
    EXPECT_FALSE(isDaemonIdle(program->rclone));

    form->BSalirClick();
    EXPECT_TRUE(program->ended());
    EXPECT_TRUE(processRunning(leftover)) << "a daemon with a running copy must outlive the close";
}

TEST_F(StartAndClose, CloseStopsAnIdleDaemon) {
    start(QString());
    // The pid is taken before the close, because afterwards there is no daemon left to look it up
    // from.
    const auto pids = ourDaemons();
    ASSERT_EQ(pids.size(), 1u);

    closeProgram();
    EXPECT_TRUE(program->ended());
    EXPECT_FALSE(processRunning(pids.front()));
}

TEST_F(StartAndClose, CloseWhileTheDaemonDoesNotAnswerShowsNothingAndEnds) {
    start(QString());
    // The daemon is ended behind the program's back, so the close has nobody to ask and must
    // finish without a dialog.
    stopDaemonsOf(folder);

    closeProgram();
    EXPECT_TRUE(program->ended());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(dialogs.information.empty());
}

TEST_F(StartAndClose, CredentialsAreNewAtEveryDaemonStartOffTheCommandLineAndInAPrivateFile) {
    start(QString());
    const auto pids = ourDaemons();
    ASSERT_EQ(pids.size(), 1u);
    // SetUp() made credentials for this same folder. A start that reused them would fail the
    // comparison of the passwords, and the program's connection must hold the same password as the
    // one loaded from the folder.
    const std::optional<RcCredentials> first = loadRcCredentials(folder.path());
    ASSERT_TRUE(first);
    EXPECT_NE(first->password, credentials.password);
    EXPECT_EQ(program->rclone.credentials().password, first->password);
    const QByteArray commandLine = commandLineOf(pids.front());
    EXPECT_TRUE(commandLine.contains("rcd"));
    EXPECT_FALSE(commandLine.contains(first->password.toUtf8()));
    // The user name is no secret (and may stand in the program's path); no option carries it.
    EXPECT_FALSE(commandLine.contains("--rc-user"));
    EXPECT_FALSE(commandLine.contains("--rc-pass"));
    // Qt keeps permissions as one hex digit per class, with group and others in the last two. A
    // file the owner reads and writes gives 0x6600, and the mask leaves 0; one that everybody may
    // read gives 0x6644, and the mask leaves 0x44.
    EXPECT_EQ(QFile(rcCredentialsPath(folder.path())).permissions() & 0x0077, 0)
        << "only the owner may read the credentials";
    EXPECT_EQ(QFile(folder.file(QStringLiteral("rclone.log"))).permissions() & 0x0077, 0)
        << "the daemon's log names the user's folders";

    // Caught once, they are of no use against the next daemon.
    closeProgram();
    end();
    start(QString());
    const std::optional<RcCredentials> second = loadRcCredentials(folder.path());
    ASSERT_TRUE(second);
    EXPECT_NE(second->password, first->password);
    // The port is that of the daemon now running, so the exception means that it refused the old
    // password and not that nobody was listening.
    TRcloneRC old(program->rclone.port());
    old.setCredentials(*first);
    EXPECT_THROW(old.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")), ProtocolError);
}

// Whatever answers on our port is not believed: it gets no credentials and no call at all, and
// the process it names as itself is not ended, be it an unrelated child of ours or our own
// real daemon elsewhere.
TEST_F(StartAndClose, AListenerOnOurPortThatAcceptsAnythingGetsNothingAndNothingIsEnded) {
    for (const bool namesOurDaemon : {false, true}) {
        SCOPED_TRACE(namesOurDaemon ? "naming our real daemon" : "naming an unrelated child");
        QProcess child;
        // The sleep only has to outlast the pass; it is killed at the end of it.
        child.start(QStringLiteral("sleep"), {QStringLiteral("300")});
        ASSERT_TRUE(child.waitForStarted());
        const int realDaemon = namesOurDaemon ? startLeftoverDaemon(freeLoopbackPort()) : 0;
        const qint64 named = namesOurDaemon ? realDaemon : child.processId();
        ASSERT_GT(named, 0);
        // The impostor answers every call with success, names the chosen pid as its own and lists
        // no jobs. It thus looks like an idle daemon, which is the kind a start would stop.
        LoopbackHttpServer impostor([named](const RecordedRequest& request) {
            const QByteArray body = request.target == "/core/pid"
                                        ? "{\"pid\": " + QByteArray::number(named) + "}"
                                    : request.target == "/job/list" ? QByteArray("{\"jobids\":[]}")
                                                                    : QByteArray("{}");
            return LoopbackHttpServer::reply(200, "OK", body);
        });
        // The impostor's port is stored as the one kept for this folder, so the start comes upon
        // it first instead of going to the default port.
        ASSERT_TRUE(keepPort(folder.path(), impostor.port()));

        start(QString());
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
        EXPECT_NE(program->rclone.port(), impostor.port());
        closeProgram();
        // Checked after the close, so it covers both ends of the program's life. A single call
        // without credentials would already fail it.
        EXPECT_TRUE(impostor.requests().empty());
        EXPECT_TRUE(processRunning(child.processId()));
        if (namesOurDaemon) {
            EXPECT_TRUE(processRunning(realDaemon))
                << "a daemon on another port is not the one to stop";
        }
        end();
        // startLeftoverDaemon() accepts just one daemon in the folder, so none may remain from one
        // pass to the next.
        stopDaemonsOf(folder);
        child.kill();
        child.waitForFinished();
    }
}

TEST_F(StartAndClose, WithoutATrayANormalStartShowsTheWindowAndABackupStartDoesNot) {
    // With no tray icon there would be nothing to open a hidden window from, so a normal start has
    // to show it.
    start(QString(), false);
    EXPECT_TRUE(windowShown());
    end();

    start(QStringLiteral("/Backup"), false);
    EXPECT_EQ(form, nullptr) << "a scheduled run builds no window at all";
}

TEST_F(StartAndClose, UnreadableScheduleTimeIsReportedAndTheStartGoesOn) {
    folder.writeFile(QStringLiteral("Quorvane.conf"), "[Quorvane]\nhoraBackup=las siete\n");
    start(QString());
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors.front(),
              QStringLiteral("La hora de la copia programada no se puede leer (''las siete'' is "
                             "not a valid time); queda a las 00:00:00 hasta que se guarde otra."));
    // A running daemon shows that the start went on past the reported time.
    EXPECT_EQ(ourDaemons().size(), 1u);
}

// The window shows the defaults of settings it could not read: it says why at once, and a
// backup asked for says the same, not that no server is set.
TEST_F(StartAndClose, UnreadableSettingsFileIsSaidAtTheStartAndWhenABackupIsAskedFor) {
    // A folder in place of the file makes the read fail for every user, also for root, whom
    // permission bits would not stop.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Quorvane.conf")));
    // The list names a folder, so the backup asked for below cannot end merely because there is
    // nothing to copy.
    folder.writeFile(QStringLiteral("Quorvane.lst"), "/srv/datos\r\n");
    start(QString());
    const QString unread = QStringLiteral("No se pudo leer Quorvane.conf: es una carpeta.");
    ASSERT_FALSE(dialogs.errors.empty());
    EXPECT_EQ(dialogs.errors.front(), unread);
    // The start may report more than this one error, so only its first is checked. After the
    // clearing, the backup must add exactly one.
    dialogs.errors.clear();
    EXPECT_FALSE(program->startBackupRun(RunTrigger::Button));
    EXPECT_EQ(dialogs.errors, std::vector<QString>{unread});
}

// Another program's rclone, started by hand from the installed rclone, as a user runs it.
class UsersOwnRclone {
  public:
    // This waits until the process exists, not until it listens. A test that depends on one of its
    // ports has to wait for the port itself.
    explicit UsersOwnRclone(const QStringList& arguments) {
        process = std::make_unique<QProcess>();
        process->start(installedRclone(), arguments);
        process->waitForStarted();
    }
    ~UsersOwnRclone() { stopProcess(process, 5000); }
    bool alive() const { return process->state() == QProcess::Running; }

    std::unique_ptr<QProcess> process;
};

TEST_F(StartAndClose, AUsersOwnRcloneSurvivesTheStartAndTheClose) {
    QTemporaryDir served;
    // Its command line names the served folder and not the program folder, so ourDaemons() leaves
    // it out.
    const UsersOwnRclone webdav({QStringLiteral("serve"), QStringLiteral("webdav"), served.path(),
                                 QStringLiteral("--addr"),
                                 QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort())});
    ASSERT_TRUE(webdav.alive());

    start(QString());
    EXPECT_EQ(ourDaemons().size(), 1u);
    closeProgram();
    EXPECT_TRUE(program->ended());
    EXPECT_TRUE(ourDaemons().empty());
    EXPECT_TRUE(webdav.alive()) << "only the program's own daemon is ever stopped";
}

// rclone serve and mount open a remote control on the default port with no password: it
// answers every call, but it is the user's, and it survives every kind of start.
TEST_F(StartAndClose, AUsersRcloneWithAnOpenRemoteControlSurvivesAStartACloseAndABackup) {
    QTemporaryDir served;
    const UsersOwnRclone webdav(
        {QStringLiteral("serve"), QStringLiteral("webdav"), served.path(), QStringLiteral("--addr"),
         QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()), QStringLiteral("--rc")});
    ASSERT_TRUE(webdav.alive());
    // Without this wait the program could take the default port first, and the test would pass
    // without the two ever meeting.
    ASSERT_TRUE(waitUntil([] { return !loopbackListeners(defaultDaemonPort).empty(); }, 10000));

    start(QString());
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    EXPECT_NE(program->rclone.port(), defaultDaemonPort);
    EXPECT_EQ(ourDaemons().size(), 1u);
    closeProgram();
    end();
    EXPECT_TRUE(webdav.alive());

    // NothingToDo, and not DaemonUnavailable, shows that the run got past its daemon start
    // although the default port was still taken.
    start(QStringLiteral("/Backup"), false);
    EXPECT_TRUE(program->ended());
    EXPECT_EQ(program->exitStatus(), ExitStatus::NothingToDo);
    EXPECT_TRUE(webdav.alive()) << "only the program's own daemon is ever stopped";
}

TEST_F(StartAndClose, AForeignDaemonOnTheDefaultPortIsLeftAloneAndOurDaemonTakesAPortOfItsOwn) {
    RcloneDaemon foreign(foreignDaemonOnDefaultPort());
    ASSERT_NO_THROW(foreign.start());

    start(QString());
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    const int port = program->rclone.port();
    EXPECT_NE(port, defaultDaemonPort);
    EXPECT_EQ(loadKeptPort(folder.path()), port) << "later starts use the same port";
    EXPECT_TRUE(isDaemonIdle(program->rclone));

    closeProgram();
    EXPECT_TRUE(ourDaemons().empty());
    EXPECT_GT(foreign.pid(), 0);
    EXPECT_TRUE(processRunning(foreign.pid()));
    // A call through its own client shows that the foreign daemon still answers, which a living
    // process alone would not prove.
    EXPECT_NO_THROW(foreign.client().rc(QStringLiteral("rc/noop"), QStringLiteral("{}")));
}

// The two cases fail at different points: with no program file there is nothing to launch, while
// the script launches, ends at once and leaves the start waiting for an answer until its limit.
TEST_F(StartAndClose, AnUnattendedStartWithoutADaemonEndsAtOnceWithItsStatus) {
    QFile::remove(folder.file(QStringLiteral("rclone")));
    const struct {
        const char* name;
        QByteArray daemonProgram; // empty: no rclone in the program folder
        QString expectedError;
    } cases[] = {
        {"rclone missing", QByteArray(), QStringLiteral("Unable to run ")},
        {"a daemon that never answers", "#!/bin/sh\nexit 0\n",
         QStringLiteral("El servicio de copias (rclone) no responde")},
    };
    for (const auto& c : cases) {
        for (const QString& argument : {QStringLiteral("/Backup"), QStringLiteral("/Actualiza")}) {
            SCOPED_TRACE(std::string(c.name) + " " + argument.toStdString());
            // Removes what the pass before has written, so each of the four passes begins without
            // a daemon program.
            QFile::remove(folder.file(QStringLiteral("rclone")));
            if (!c.daemonProgram.isEmpty()) {
                folder.writeFile(QStringLiteral("rclone"), c.daemonProgram);
                QFile(folder.file(QStringLiteral("rclone")))
                    .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            }
            dialogs.errors.clear();
            // The short limit is what the silent daemon costs in each of its passes; with the
            // default it would be 30 seconds.
            start(argument, false, std::chrono::milliseconds(500));
            EXPECT_TRUE(program->ended());
            EXPECT_EQ(program->exitStatus(), ExitStatus::DaemonUnavailable);
            ASSERT_EQ(dialogs.errors.size(), 1u);
            EXPECT_TRUE(dialogs.errors.front().startsWith(c.expectedError))
                << dialogs.errors.front().toStdString();
            EXPECT_FALSE(program->tickTimer().isActive()) << "no tick runs after a failed start";
            end();
        }
    }
}

TEST_F(StartAndClose, AFailedUnattendedStartLeavesABusyDaemonAsItFoundIt) {
    qputenv("RCLONE_BWLIMIT", "200k");
    const int leftover = startLeftoverDaemon();
    ASSERT_GT(leftover, 0);
    startSlowCopy();
    // The folder list cannot be read: the start fails before its daemon steps.
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("Quorvane.lst"))));

    start(QStringLiteral("/Backup"), false);
    EXPECT_TRUE(program->ended());
    EXPECT_EQ(program->exitStatus(), ExitStatus::OtherFailure);
    EXPECT_TRUE(processRunning(leftover));
    // The client still points at the leftover daemon. Its being busy shows that the copy itself
    // went on, not just the process.
    EXPECT_FALSE(isDaemonIdle(client));
}

} // namespace
