// "Servidor" on "Cuenta", "Notificaciones" and "Iniciar con la sesión" on "Parametros": filled
// at start, copied into the settings on every edit, checked and saved by "Guardar".
#include "form_fixture.h"

#include <QTest>

#include "platform/autostart.h"
#include "platform/process.h"
#include "support/scoped_environment.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// The one information message a successful "Guardar" gives. Tests compare the whole list of
// messages with it, so a missing message fails as surely as a repeated one.
const QString saved = QStringLiteral("Configuración guardada.");

// Keeps what "Guardar" writes outside the program folder inside a temporary home. A test writes
// its settings, opens the window, edits through the real controls, clicks "Guardar" and then
// compares the recorded dialogs and the files on disk. SetUp leaves the window closed, because the
// controls are filled at start and the settings file must exist before that.
class AccountFieldsTest : public FormTest {
  protected:
    void SetUp() override {
        // "Guardar" registers the weekly task through the built schtasks, whose crontab
        // command here only leaves a marker; the session start entry goes to a temporary home.
        ASSERT_TRUE(home.isValid());
        const QString script = home.filePath(QStringLiteral("crontab"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script reads its input to the end, so that whoever pipes a crontab into it does not
        // meet a closed pipe. "$0" is the path it was started by, so the marker lands beside it as
        // "crontab.ran".
        file.write("#!/bin/sh\ncat >/dev/null\ntouch \"$0.ran\"\n");
        // Closing writes out the buffered text; until then the script on disk may still be empty.
        file.close();
        // A file made by QFile is not executable, and without the execute bit the script could not
        // be started as a command.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Held by pointer because its value is the path of the script, which is written only here
        // and not when the members are built.
        crontab = std::make_unique<ScopedEnvironment>("QUORVANE_CRONTAB", script.toLocal8Bit());
    }

    // The order matters: openForm runs the start that reads the file. It can be called again
    // within one test, which replaces both the settings and the window.
    void openWith(const QByteArray& settings) {
        folder.writeFile("Quorvane.conf", settings);
        openForm();
    }

    // Replaces the text the way a user does, key by key, so whatever the window does on an edit
    // runs for the partial texts too. With an empty text no key is sent and clear() alone has to
    // carry the change.
    void type(const char* edit, const QString& text) {
        auto& field = control<QLineEdit>(edit);
        field.clear();
        QTest::keyClicks(&field, text);
    }

    void clickGuardar() { control<QPushButton>("BGuardar").click(); }
    // The marker is not removed between clicks: once the command has run, this stays true until
    // the test ends.
    bool scheduleRan() const { return QFile::exists(home.filePath("crontab.ran")); }

    // Must stay above `configHome`, whose initializer asks it for a path: members are built in the
    // order they are declared.
    QTemporaryDir home;
    // The "config" folder is not created here, so saving the session start entry has to create it,
    // and one test can put a plain file in its place.
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit()};
    // The build folder goes in front of the inherited PATH, so the programs built there are found
    // before installed ones of the same name.
    ScopedEnvironment path{"PATH", QUORVANE_BUILD_DIR ":" + qgetenv("PATH")};
    std::unique_ptr<ScopedEnvironment> crontab;
};

TEST_F(AccountFieldsTest, FilledFromTheStoredSettings) {
    openWith("[Quorvane]\nurl=https://dav.example.org/webdav\n"
             "urlnotificaciones=http://127.0.0.1:9/avisos\niniciosesion=1\n");
    EXPECT_EQ(control<QLineEdit>("EditServidor").text(), "https://dav.example.org/webdav");
    EXPECT_EQ(control<QLineEdit>("ENotificaciones").text(), "http://127.0.0.1:9/avisos");
    EXPECT_TRUE(control<QCheckBox>("CBIniciarSesion").isChecked());
    // The setting is checked besides the box: a box ticked on its own would not show that the
    // stored value was read.
    EXPECT_TRUE(program->configuracion.iniciarConSesion);
}

// No settings file is written, so the values come from the program's own defaults.
TEST_F(AccountFieldsTest, AFirstStartShowsEmptyAddresses) {
    openForm();
    EXPECT_EQ(control<QLineEdit>("EditServidor").text(), "");
    EXPECT_EQ(control<QLineEdit>("ENotificaciones").text(), "");
    EXPECT_FALSE(control<QCheckBox>("CBIniciarSesion").isChecked());
}

// "Guardar" is not clicked here: the settings in memory have to follow the controls by themselves.
TEST_F(AccountFieldsTest, EditsReachTheSettingsAtOnce) {
    openForm();
    type("EditServidor", "http://127.0.0.1:8080/");
    EXPECT_EQ(program->configuracion.url, "http://127.0.0.1:8080/");
    type("ENotificaciones", "https://avisos.example.org/post");
    EXPECT_EQ(program->configuracion.urlnotificaciones, "https://avisos.example.org/post");
    control<QCheckBox>("CBIniciarSesion").click();
    EXPECT_TRUE(program->configuracion.iniciarConSesion);
}

TEST_F(AccountFieldsTest, GuardarStoresTheAddressesInTheirPlaces) {
    // The stored file has an empty "url" and no "urlnotificaciones", so one save covers both a
    // value filled in where it stands and a key that has to be added.
    openWith("[Quorvane]\ntype=webdav\nurl=\nvendor=other\nuser=ana\npass=c2VjcmV0\n");
    type("EditServidor", "http://127.0.0.1:8080/dav");
    type("ENotificaciones", "http://127.0.0.1:9/avisos");

    clickGuardar();

    EXPECT_EQ(dialogs.errors, std::vector<QString>{});
    EXPECT_EQ(dialogs.information, std::vector<QString>{saved});
    // The whole file is compared, so the order counts. The six keys already present keep their
    // places, and those without a control here keep their values. The missing keys follow with
    // their defaults, and "urlnotificaciones" takes its place after "horaBackup", not next to
    // "url".
    EXPECT_EQ(folder.read("Quorvane.conf"), "[Quorvane]\n"
                                            "type=webdav\n"
                                            "url=http://127.0.0.1:8080/dav\n"
                                            "vendor=other\n"
                                            "user=ana\n"
                                            "pass=c2VjcmV0\n"
                                            "dias=0\n"
                                            "horaBackup=00:00:00\n"
                                            "urlnotificaciones=http://127.0.0.1:9/avisos\n"
                                            "actautomaticas=0\n"
                                            "bandwidth=0\n"
                                            "loglevel=NOTICE\n"
                                            "exclude=*.{iso,exe}\n"
                                            "repetir=0\n"
                                            "iniciosesion=0\n"
                                            "recuperar=1\n"
                                            "verificar=0\n"
                                            "versiones=30\n");
}

TEST_F(AccountFieldsTest, GuardarAfterAStartThatCouldNotReadTheSettingsChangesNothing) {
    // A folder list that cannot be read stops the start before the controls are filled:
    // saving them would store blanks and remove the weekly task.
    const QByteArray stored = "[Quorvane]\nurl=https://dav.example.org/\ndias=3\n";
    // A folder with the list's name cannot be read as a file, whatever the rights of the user who
    // runs the test.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Quorvane.lst")));
    openWith(stored);
    ASSERT_FALSE(dialogs.errors.empty()) << "the start says why";
    // Drops the start's own errors, so that the single error expected below can only come from
    // "Guardar".
    dialogs.errors.clear();

    clickGuardar();

    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors.front().contains(QStringLiteral("no se pudo leer al iniciar")))
        << dialogs.errors.front().toStdString();
    EXPECT_TRUE(dialogs.information.empty());
    EXPECT_FALSE(scheduleRan()) << "the weekly task is left as it is";
    // Byte for byte: even the missing keys, which a normal save adds, must not appear.
    EXPECT_EQ(folder.read("Quorvane.conf"), stored);
}

TEST_F(AccountFieldsTest, EmptyAddressesAreStoredEmpty) {
    openWith("[Quorvane]\nurl=https://dav.example.org/\nurlnotificaciones=http://x.example/\n");
    type("EditServidor", "");
    type("ENotificaciones", "");
    clickGuardar();
    EXPECT_EQ(dialogs.information, std::vector<QString>{saved});
    // The line breaks on both sides make this match a whole line, so an address left behind after
    // the "=" would fail it.
    EXPECT_TRUE(folder.read("Quorvane.conf").contains("\nurl=\n"));
    EXPECT_TRUE(folder.read("Quorvane.conf").contains("\nurlnotificaciones=\n"));
}

// One refused address. `edit` is the control's object name, used to find it, while `field` is the
// caption the user reads, which the message has to quote.
struct RejectedCase {
    const char* name;
    const char* edit;
    const char* typed;
    const char* field; // named in the message
};

TEST_F(AccountFieldsTest, AnAddressThatIsNotHttpIsRefusedAndNothingChanges) {
    const RejectedCase cases[] = {
        {"server without scheme", "EditServidor", "dav.example.org/webdav", "Servidor"},
        {"server with another scheme", "EditServidor", "webdav://dav.example.org/", "Servidor"},
        {"notification as mail", "ENotificaciones", "mailto:ana@example.org", "Notificaciones"},
        {"notification with no host", "ENotificaciones", "http://", "Notificaciones"},
    };
    const QByteArray stored = "[Quorvane]\nurl=https://dav.example.org/\nuser=ana\n";
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window and file. Otherwise the bad "Servidor" of an earlier case
        // would still be there when a notification address is tried.
        openWith(stored);
        // Cleared after the start and not before it, since the recorded dialogs outlive the window
        // and the start may add its own.
        dialogs.errors.clear();
        dialogs.information.clear();
        type(c.edit, QString::fromUtf8(c.typed));

        clickGuardar();

        // Checked with ASSERT because front() on an empty list is undefined. It leaves the whole
        // test, so the cases after a failing one do not run.
        ASSERT_EQ(dialogs.errors.size(), 1u);
        const QString& message = dialogs.errors.front();
        // The caption is looked for inside straight quotes, for example "Servidor" with its
        // quotes, so the bare word elsewhere in the message is not enough.
        EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.field))))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.typed))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("http:// o https://")));
        EXPECT_TRUE(dialogs.information.empty());
        EXPECT_EQ(folder.read("Quorvane.conf"), stored);
        // The test wrote no folder list, so finding one would mean that part of the save ran
        // before the address was refused.
        EXPECT_FALSE(QFile::exists(folder.file("Quorvane.lst")));
        EXPECT_FALSE(scheduleRan());
    }
}

TEST_F(AccountFieldsTest, SessionStartEntryIsWrittenAndRemovedByGuardar) {
    openForm();
    const QString entry = home.filePath("config/autostart/quorvane.desktop");
    // Stops the test before any click if the entry would go elsewhere, such as the autostart
    // folder of the user running the tests.
    ASSERT_EQ(sessionStartEntryPath(), entry);

    control<QCheckBox>("CBIniciarSesion").click();
    EXPECT_FALSE(QFile::exists(entry)) << "the box alone writes nothing";
    clickGuardar();
    EXPECT_EQ(dialogs.errors, std::vector<QString>{});
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compared with what the program's own generator gives for its own path: this checks that the
    // entry is written whole, not what it should say.
    EXPECT_EQ(written.readAll(), sessionStartEntry(programPath()));
    EXPECT_TRUE(folder.read("Quorvane.conf").contains("\niniciosesion=1\n"));

    // The second click unticks the box. The window stays open, so removal is tested on the entry
    // that this same window wrote.
    control<QCheckBox>("CBIniciarSesion").click();
    clickGuardar();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(folder.read("Quorvane.conf").contains("\niniciosesion=0\n"));
    EXPECT_EQ(dialogs.information, (std::vector<QString>{saved, saved}));
}

TEST_F(AccountFieldsTest, AnEntryThatCannotBeWrittenIsReportedAndTheRestIsSaved) {
    // A file where the autostart folder should be.
    QFile blocker(home.filePath("config"));
    // Opening for writing creates an empty plain file. No "autostart" folder can be made below it,
    // so writing the entry must fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openForm();
    control<QCheckBox>("CBIniciarSesion").click();

    clickGuardar();

    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors.front().startsWith("No se pudo crear el inicio con la sesión"))
        << dialogs.errors.front().toStdString();
    EXPECT_EQ(dialogs.information, std::vector<QString>{saved});
    // The choice is stored as ticked although the entry is missing: the failure does not turn the
    // setting back.
    EXPECT_TRUE(folder.read("Quorvane.conf").contains("\niniciosesion=1\n"));
}

} // namespace
