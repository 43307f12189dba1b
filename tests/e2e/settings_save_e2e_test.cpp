// "Guardar" and "Probar Conexión" with the program's own daemon (the real rclone) and a real
// WebDAV account on loopback. The scheduler step runs the built schtasks against a recording
// stand-in for crontab, so the tester's own crontab is never touched.

#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"
#include "support/no_file_growth.h"
#include "support/program_folder.h"
#include "support/scoped_environment.h"
#include "support/webdav_server.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

const QString accountUser = QStringLiteral("U");
// A double quote, a backslash and an accented letter: each must reach rclone as typed.
const QString accountPassword = QStringLiteral("pa\"ss\\wörd");
const QString saved = QStringLiteral("Configuración guardada.");

// Every box the program shows, in order, as "information: <text>" or "error: <text>".
class ShownBoxes {
  public:
    ShownBoxes() : previous(dialogHooks()) {
        dialogHooks().information = [this](const QString& text) { record("information", text); };
        dialogHooks().error = [this](const QString& text) { record("error", text); };
    }
    ~ShownBoxes() { dialogHooks() = previous; }
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;

    std::vector<std::string> texts;

  private:
    void record(const char* kind, const QString& text) {
        texts.push_back(std::string(kind) + ": " + text.toStdString());
    }
    DialogHooks previous;
};

std::string information(const QString& text) {
    return "information: " + text.toStdString();
}

std::string error(const QString& text) {
    return "error: " + text.toStdString();
}

// What rclone stored under "pass", turned back into clear text by rclone itself.
QString revealed(const QString& obscured) {
    QProcess reveal;
    // An obscured text may start with "-" (it is random base64): after "--" it is no option.
    reveal.start(installedRclone(), {QStringLiteral("reveal"), QStringLiteral("--"), obscured});
    reveal.waitForFinished();
    return QString::fromUtf8(reveal.readAllStandardOutput()).trimmed();
}

// The name with the letter case of every letter swapped: PC1 gives pc1.
QString swappedCase(const QString& name) {
    QString result;
    for (const QChar c : name)
        result += c.isUpper() ? c.toLower() : c.toUpper();
    return result;
}

class SaveAndConnectionTest : public ::testing::Test {
  protected:
    // The window's controls this fixture's tests use most, by their names.
    QPushButton* BProbarConexion() const {
        return controlNamed<QPushButton>(*form, "BProbarConexion");
    }
    QLineEdit* EditUsuario() const { return controlNamed<QLineEdit>(*form, "EditUsuario"); }
    QPlainTextEdit* MemoTransfiriendo() const {
        return controlNamed<QPlainTextEdit>(*form, "MemoTransfiriendo");
    }
    QLineEdit* EditServidor() const { return controlNamed<QLineEdit>(*form, "EditServidor"); }

    void SetUp() override {
        ASSERT_TRUE(crontabDir.isValid());
        // Keeps the table that schtasks installs ("crontab ... -") in a file beside it, and
        // lists it back for "crontab ... -l".
        QFile script(fakeCrontab);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "for last; do :; done\n"
                     "if [ \"$last\" = - ]; then cat > \"$dir/crontab\"; exit; fi\n"
                     "if [ -f \"$dir/crontab\" ]; then cat \"$dir/crontab\"; exit 0; fi\n"
                     "echo \"no crontab for $(id -un)\" >&2\n"
                     "exit 1\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_FALSE(computerName().isEmpty()) << "the computer has no name to look for";
    }

    void TearDown() override { stopProgramAndAccount(); }

    void stopProgramAndAccount() {
        form.reset();
        program.reset();
        stopDaemonsOf(*folder);
        server.reset();
    }

    // Another case in the same test: a new program folder, nothing shown yet.
    void startOver() {
        stopProgramAndAccount();
        folder = std::make_unique<TemporaryProgramFolder>();
        boxes.texts.clear();
    }

    // A WebDAV account that knows only `serverPassword`, holding these top-level folders.
    void startAccount(const QString& serverPassword, const QStringList& topFolders) {
        server = std::make_unique<WebDavServer>(accountUser, serverPassword);
        for (const QString& name : topFolders)
            ASSERT_TRUE(QDir().mkpath(server->root() + name));
        ASSERT_TRUE(server->start());
    }

    // The settings point at the account (Monday and Wednesday ticked, so "Guardar" registers
    // a task); then the start sequence runs, which starts the daemon.
    void startProgram() {
        folder->writeFile(QStringLiteral("Quorvane.conf"),
                          "[Quorvane]\ntype = webdav\nurl = " + server->url().toUtf8() +
                              "\nvendor = other\nuser = " + accountUser.toUtf8() + "\ndias = 5\n");
        StartOptions options;
        options.programFolder = folder->path();
        form.reset(); // a window made before shows the program it was made for
        program = std::make_unique<Program>(options);
        form = std::make_unique<TFormPrincipal>(*program);
        form->FormCreate();
        ASSERT_EQ(boxes.texts, std::vector<std::string>{}) << "at start";
    }

    void clickGuardar(const QString& typedPassword) {
        controlNamed<QLineEdit>(*form, "EditPassword")->setText(typedPassword);
        controlNamed<QPushButton>(*form, "BGuardar")->click();
    }

    QString settingsValue(const QString& key) const {
        return IniFile(folder->file(QStringLiteral("Quorvane.conf")))
            .readString(QStringLiteral("Quorvane"), key, QStringLiteral("<missing>"));
    }

    QByteArray installedCrontab() const {
        QFile file(crontabDir.filePath(QStringLiteral("crontab")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir crontabDir;
    const QString fakeCrontab = crontabDir.filePath(QStringLiteral("crontab-command"));
    const ScopedEnvironment crontabCommand{"QUORVANE_CRONTAB", fakeCrontab.toLocal8Bit()};
    // The test program's folder holds no schtasks: the built one is found on PATH.
    const ScopedEnvironment path{"PATH", QUORVANE_BUILD_DIR ":" + qgetenv("PATH")};
    ShownBoxes boxes;
    std::unique_ptr<TemporaryProgramFolder> folder = std::make_unique<TemporaryProgramFolder>();
    std::unique_ptr<WebDavServer> server;
    std::unique_ptr<Program> program;
    std::unique_ptr<TFormPrincipal> form;
};

TEST_F(SaveAndConnectionTest, SavedPasswordReachesRcloneAsTypedAndTheConnectionWorks) {
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    ASSERT_NO_FATAL_FAILURE(startProgram());

    clickGuardar(accountPassword);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{information(saved)});
    EXPECT_EQ(MemoTransfiriendo()->toPlainText(), QStringLiteral("{}\n"));

    BProbarConexion()->click();
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{information(saved),
                                        information(QStringLiteral("Conexion correcta."))}))
        << server->output().toStdString();

    // The settings hold the password: they are the owner's alone, and rclone keeps that.
    EXPECT_EQ(QFile(folder->file(QStringLiteral("Quorvane.conf"))).permissions() & 0x0077, 0);

    // rclone keeps the password obscured, and it stands for exactly what was typed.
    const QString pass = settingsValue(QStringLiteral("pass"));
    EXPECT_NE(pass, accountPassword);
    EXPECT_EQ(revealed(pass), accountPassword);
    EXPECT_FALSE(folder->read(QStringLiteral("Quorvane.conf")).contains("pa\"ss"));
    EXPECT_EQ(settingsValue(QStringLiteral("url")), server->url());
    EXPECT_EQ(settingsValue(QStringLiteral("user")), accountUser);
    for (const char* key : {"type", "vendor", "dias", "horaBackup", "urlnotificaciones",
                            "actautomaticas", "bandwidth", "loglevel", "exclude", "repetir"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(settingsValue(QString::fromLatin1(key)), QStringLiteral("<missing>"));
    }

    // The weekly task reached the crontab: a block of its own that starts us with "/Backup".
    const QByteArray crontab = installedCrontab();
    EXPECT_TRUE(crontab.contains("# BEGIN quorvane task Quorvane\n")) << crontab.constData();
    EXPECT_TRUE(crontab.contains(programPath().toUtf8())) << crontab.constData();
    EXPECT_TRUE(crontab.contains("/Backup")) << crontab.constData();
}

// A new computer: no settings file yet. The remote is written before the daemon is given the
// password, so the very first "Guardar" stores it.
TEST_F(SaveAndConnectionTest, TheFirstGuardarOnANewFolderStoresThePassword) {
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    ASSERT_FALSE(QFile::exists(folder->file(QStringLiteral("Quorvane.conf"))));
    StartOptions options;
    options.programFolder = folder->path();
    form.reset(); // a window made before shows the program it was made for
    program = std::make_unique<Program>(options);
    form = std::make_unique<TFormPrincipal>(*program);
    form->FormCreate();
    ASSERT_EQ(boxes.texts, std::vector<std::string>{}) << "at start";

    EditServidor()->setText(server->url());
    EditUsuario()->setText(accountUser);
    clickGuardar(accountPassword);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{information(saved)});
    EXPECT_EQ(revealed(settingsValue(QStringLiteral("pass"))), accountPassword);
    EXPECT_EQ(settingsValue(QStringLiteral("type")), QStringLiteral("webdav"));

    BProbarConexion()->click();
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{information(saved),
                                        information(QStringLiteral("Conexion correcta."))}))
        << server->output().toStdString();
}

// The daemon keeps the account it built at its first use; a server typed in the window and
// saved counts at once, without a restart.
TEST_F(SaveAndConnectionTest, AServerTypedInTheWindowCountsRightAfterGuardar) {
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    folder->writeFile(
        QStringLiteral("Quorvane.conf"),
        "[Quorvane]\ntype = webdav\nurl =\nvendor = other\nuser = " + accountUser.toUtf8() + "\n");
    StartOptions options;
    options.programFolder = folder->path();
    form.reset(); // a window made before shows the program it was made for
    program = std::make_unique<Program>(options);
    form = std::make_unique<TFormPrincipal>(*program);
    form->FormCreate();
    ASSERT_EQ(boxes.texts, std::vector<std::string>{}) << "at start";
    EXPECT_EQ(EditServidor()->text(), QString());

    BProbarConexion()->click();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].starts_with("information: Error de conexion. ERROR: "))
        << boxes.texts[0];

    boxes.texts.clear();
    EditServidor()->setText(server->url());
    clickGuardar(accountPassword);
    BProbarConexion()->click();
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{information(saved),
                                        information(QStringLiteral("Conexion correcta."))}))
        << server->output().toStdString();
    EXPECT_EQ(settingsValue(QStringLiteral("url")), server->url());
}

TEST_F(SaveAndConnectionTest, ConnectionTestReportsWhatTheAccountAnswers) {
    const struct {
        const char* name;
        QString typedPassword;
        QStringList topFolders;
        QString expected;
    } cases[] = {
        {"password without its accent",
         QStringLiteral("pa\"ss\\word"),
         {computerName()},
         QStringLiteral("Error de conexion. ERROR: usuario o contraseña incorrectos (el servidor "
                        "de la cuenta responde 401)")},
        {"empty account",
         accountPassword,
         {},
         QStringLiteral(
             "Error de conexion. No existe cuenta para este equipo en la cuenta del usuario")},
        {"this computer's name in other letter case",
         accountPassword,
         {swappedCase(computerName())},
         QStringLiteral(
             "Error de conexion. No existe cuenta para este equipo en la cuenta del usuario")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, c.topFolders));
        ASSERT_NO_FATAL_FAILURE(startProgram());

        clickGuardar(c.typedPassword);
        BProbarConexion()->click();
        EXPECT_EQ(boxes.texts,
                  (std::vector<std::string>{information(saved), information(c.expected)}))
            << server->output().toStdString();
    }
}

TEST_F(SaveAndConnectionTest, EmptyPasswordIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    MemoTransfiriendo()->setPlainText(QStringLiteral("sin cambios"));

    clickGuardar(QString());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{information(saved)});
    EXPECT_EQ(MemoTransfiriendo()->toPlainText(), QStringLiteral("sin cambios"));
    EXPECT_EQ(settingsValue(QStringLiteral("pass")), QStringLiteral("<missing>"));
    EXPECT_EQ(settingsValue(QStringLiteral("user")), accountUser);
}

TEST_F(SaveAndConnectionTest, DaemonDownGivesTheRefusedConnectionAndStillSaves) {
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // Our daemon is gone once its process has ended and its port refuses connections; until
    // then a connection could still be accepted and broken.
    stopDaemonsOf(*folder);
    ASSERT_TRUE(waitUntilPortFree(program->rclone.port(), std::chrono::seconds(10)));
    MemoTransfiriendo()->setPlainText(QStringLiteral("sin cambios"));

    BProbarConexion()->click();
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{information(QStringLiteral(
                  "Error de conexion. ERROR: Socket Error # 10061\r\nConnection refused."))});

    boxes.texts.clear();
    EditUsuario()->setText(QStringLiteral("otro"));
    clickGuardar(accountPassword);
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{error(QStringLiteral("Error al guardar la contraseña.")),
                                        information(saved)}));
    EXPECT_EQ(MemoTransfiriendo()->toPlainText(), QStringLiteral("sin cambios"));
    EXPECT_EQ(settingsValue(QStringLiteral("user")), QStringLiteral("otro"));
    EXPECT_EQ(settingsValue(QStringLiteral("pass")), QStringLiteral("<missing>"));
}

TEST_F(SaveAndConnectionTest, SettingsThatCannotBeWrittenShowTheErrorAndStayAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    folder->writeFile(QStringLiteral("Quorvane.lst"), "/datos\r\n");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString settingsPath = folder->file(QStringLiteral("Quorvane.conf"));
    const QByteArray settingsBefore = folder->read(QStringLiteral("Quorvane.conf"));
    const QStringList entriesBefore =
        QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden);
    EditUsuario()->setText(QStringLiteral("otro")); // a save would change the file

    {
        const NoFileGrowth full;
        controlNamed<QPushButton>(*form, "BGuardar")->click();
    }
    // The scheduler could not write the crontab either, and says so first. The error report
    // ends the message with a full stop.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(
        boxes.texts[0].rfind(
            error(QStringLiteral("No se ha registrado la copia programada \"Quorvane\": ")), 0),
        0u)
        << boxes.texts[0];
    EXPECT_EQ(boxes.texts[1], error(QStringLiteral("Unable to write to ") + settingsPath + u'.'));
    EXPECT_EQ(folder->read(QStringLiteral("Quorvane.conf")), settingsBefore);
    EXPECT_EQ(folder->read(QStringLiteral("Quorvane.lst")), QByteArray("/datos\r\n"));
    // No temporary file was left beside the settings.
    EXPECT_EQ(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden), entriesBefore);
}

TEST_F(SaveAndConnectionTest, SchedulerFailureIsShownNamingTheTaskAndTheRestIsStillSaved) {
    const QString notRegistered =
        QStringLiteral("No se ha registrado la copia programada \"Quorvane\": ");
    const QString savedButNoTask =
        QStringLiteral("Configuración guardada, pero la copia programada no se ha registrado.");
    const struct {
        const char* name;
        QByteArray crontabCommand; // empty: the recording stand-in
        int repetirbackup;
        QString cause; // how the scheduler's message starts
    } cases[] = {
        {"cron missing", "/nonexistent/crontab", 0, QStringLiteral("ERROR: ")},
        {"interval of 10000 hours", "", 10000,
         QStringLiteral("ERROR: Invalid interval for /RI: \"600000\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        std::optional<ScopedEnvironment> crontab;
        if (!c.crontabCommand.isEmpty())
            crontab.emplace("QUORVANE_CRONTAB", c.crontabCommand);
        program->configuracion.repetirbackup = c.repetirbackup;
        EditUsuario()->setText(QStringLiteral("otro"));

        clickGuardar(accountPassword);
        ASSERT_EQ(boxes.texts.size(), 2u);
        EXPECT_EQ(boxes.texts[0].rfind(error(notRegistered + c.cause), 0), 0u) << boxes.texts[0];
        EXPECT_EQ(boxes.texts[1], information(savedButNoTask));
        EXPECT_EQ(installedCrontab(), QByteArray()) << "no task was registered";
        // The password and the settings were saved all the same.
        EXPECT_EQ(revealed(settingsValue(QStringLiteral("pass"))), accountPassword);
        EXPECT_EQ(settingsValue(QStringLiteral("user")), QStringLiteral("otro"));
        EXPECT_EQ(settingsValue(QStringLiteral("repetir")), QString::number(c.repetirbackup));
    }
}

TEST_F(SaveAndConnectionTest, BandwidthReachesTheDaemonAtStartAndAtEverySave) {
    const auto daemonRate = [this] {
        const QString reply =
            program->rclone.rc(QStringLiteral("core/bwlimit"), QStringLiteral("{}"));
        return QString::number(
            jsonToInt64(memberValue(parseReply(reply), QStringLiteral("bytesPerSecond"))));
    };
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(daemonRate(), QStringLiteral("-1")) << "the default \"0\" is no limit";

    controlNamed<QLineEdit>(*form, "EBandwidth")->setText(QStringLiteral("10M:100k"));
    clickGuardar(QString());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{information(saved)});
    EXPECT_EQ(daemonRate(), QStringLiteral("10485760"));

    boxes.texts.clear();
    controlNamed<QLineEdit>(*form, "EBandwidth")->setText(QStringLiteral("bogus"));
    clickGuardar(QString());
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(
        boxes.texts[0].rfind(error(QStringLiteral("El ancho de banda \"bogus\" no es válido")), 0),
        0u)
        << boxes.texts[0];
    EXPECT_EQ(boxes.texts[1], information(saved));
    EXPECT_EQ(settingsValue(QStringLiteral("bandwidth")), QStringLiteral("bogus"))
        << "stored as typed";
    EXPECT_EQ(daemonRate(), QStringLiteral("10485760")) << "the daemon keeps the last good limit";

    // The next start says the same once and starts the daemon all the same.
    form.reset();
    stopDaemonsOf(*folder);
    boxes.texts.clear();
    StartOptions options;
    options.programFolder = folder->path();
    form.reset(); // a window made before shows the program it was made for
    program = std::make_unique<Program>(options);
    form = std::make_unique<TFormPrincipal>(*program);
    form->FormCreate();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind(error(QStringLiteral("El ancho de banda \"bogus\"")), 0), 0u)
        << boxes.texts[0];
    EXPECT_EQ(program->rclone.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")),
              QStringLiteral("{}\n"));
}

TEST_F(SaveAndConnectionTest, ConnectionTestAsksAboutTheAccountAsItIsNow) {
    ASSERT_NO_FATAL_FAILURE(startAccount(accountPassword, {computerName()}));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickGuardar(accountPassword);
    BProbarConexion()->click();
    ASSERT_EQ(boxes.texts,
              (std::vector<std::string>{information(saved),
                                        information(QStringLiteral("Conexion correcta."))}));

    // A user the account does not know: the daemon must not answer for the old one.
    boxes.texts.clear();
    EditUsuario()->setText(QStringLiteral("nadie"));
    clickGuardar(accountPassword);
    BProbarConexion()->click();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], information(saved));
    EXPECT_EQ(boxes.texts[1],
              information(QStringLiteral("Error de conexion. ERROR: usuario o contraseña "
                                         "incorrectos (el servidor de la cuenta responde 401)")))
        << server->output().toStdString();
}

} // namespace
