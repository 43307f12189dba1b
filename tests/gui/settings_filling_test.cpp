// The settings controls at start, filled from the files in the program folder, and the edits
// that copy their values straight back into the settings.
#include "form_fixture.h"

#include <QTest>

#include "platform/system_info.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// Writes a settings file, a folder list and a version into the test's folder, opens the window on
// them, and compares the controls with those values and with program->configuracion. Values travel
// from disk into the controls, and edits made through the widgets travel on into the settings with
// no save called in between. The files must be written before openForm(), since the window is
// filled as it opens. The settings hold the backup time as a fraction of a day, so 08:30:15 is
// 30615 / 86400, about 0.3543.
constexpr double secondsPerDay = 86400.0;

class SettingsFillingTest : public FormTest {
  protected:
    void SetUp() override {
        // dias is a bit mask with Monday as bit 0: 5 = 1 + 4 ticks Monday and Wednesday and leaves
        // Tuesday clear.
        folder.writeFile("Quorvane.conf", "[Quorvane]\r\n"
                                          "type = webdav\r\n"
                                          "user = ana@example.org\r\n"
                                          "pass = c2VjcmV0LW9ic2N1cmVk\r\n"
                                          "dias=5\r\n"
                                          "horaBackup=08:30:15\r\n"
                                          "actautomaticas=1\r\n"
                                          "bandwidth=10M\r\n"
                                          "exclude=*.tmp\r\n"
                                          "repetir=3\r\n"
                                          "versiones=45\r\n");
        folder.writeFile("Quorvane.lst", "/home/ana/Documentos\r\n/srv/fotos\r\n");
        folder.writeVersion("1.2.3");
        openForm();
    }

    QString text(const char* edit) const { return control<QLineEdit>(edit).text(); }
};

TEST_F(SettingsFillingTest, ControlsShowTheSettingsOnDisk) {
    EXPECT_EQ(text("EditUsuario"), "ana@example.org");
    EXPECT_EQ(text("EditEquipo"), computerName());
    // The computer name comes from the system, not from the files written above, and the user
    // cannot edit it here.
    EXPECT_FALSE(control<QLineEdit>("EditEquipo").isEnabled());
    EXPECT_EQ(control<QTimeEdit>("DTPHora").time(), QTime(8, 30, 15));
    EXPECT_TRUE(control<QCheckBox>("CBLunes").isChecked());
    EXPECT_TRUE(control<QCheckBox>("CBMiercoles").isChecked());
    EXPECT_FALSE(control<QCheckBox>("CBMartes").isChecked());
    EXPECT_TRUE(control<QCheckBox>("CBActualizaciones").isChecked());
    const auto& list = control<QListWidget>("ListBoxCarpetas");
    // Asserted because item() returns null for a row that does not exist, and the next lines
    // dereference it.
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "/home/ana/Documentos");
    EXPECT_EQ(list.item(1)->text(), "/srv/fotos");
    EXPECT_EQ(text("EBandwidth"), "10M");
    EXPECT_EQ(text("EExclude"), "*.tmp");
    EXPECT_EQ(text("ERepetir"), "3");
    EXPECT_EQ(control<QSpinBox>("SEVersiones").value(), 45);
    EXPECT_EQ(control<QLabel>("LabelVersion").text(), "Ver. 1.2.3");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(SettingsFillingTest, FillingWritesTheSameValuesBack) {
    const TConfiguracion& settings = program->configuracion;
    EXPECT_EQ(settings.usuario, "ana@example.org");
    // The doubles are compared exactly: the filled time must equal whole seconds divided by 86400,
    // with no tolerance for rounding.
    EXPECT_EQ(settings.horaBackups, (8 * 3600 + 30 * 60 + 15) / secondsPerDay);
    EXPECT_EQ(settings.diasBackup, 5);
    EXPECT_TRUE(settings.actAutomaticas);
    EXPECT_EQ(settings.carpetas, (QStringList{"/home/ana/Documentos", "/srv/fotos"}));
    EXPECT_EQ(settings.bandwidth, "10M");
    EXPECT_EQ(settings.exclude, "*.tmp");
    EXPECT_EQ(settings.repetirbackup, 3);
}

TEST_F(SettingsFillingTest, PasswordStartsEmptyWhateverWasSaved) {
    // SetUp() stores a pass value, so an empty box shows that the saved one is not displayed.
    EXPECT_TRUE(text("EditPassword").isEmpty());
}

// Pairs a text box with the settings member its text must reach; the pointer to member lets one
// loop check them all.
struct TextEditCase {
    const char* name;
    const char* edit;
    QString TConfiguracion::*field;
};

TEST_F(SettingsFillingTest, TypedTextsReachTheSettingsAsTheyAre) {
    const TextEditCase cases[] = {
        {"user", "EditUsuario", &TConfiguracion::usuario},
        {"bandwidth", "EBandwidth", &TConfiguracion::bandwidth},
        {"exclusions", "EExclude", &TConfiguracion::exclude},
    };
    for (const TextEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto& edit = control<QLineEdit>(c.edit);
        // SetUp() filled some of these boxes, and keys typed without clearing would add to the old
        // text. The outer spaces in the typed text would reveal any trimming on the way to the
        // settings.
        edit.clear();
        QTest::keyClicks(&edit, " a b ");
        EXPECT_EQ(program->configuracion.*c.field, " a b ");
    }
}

TEST_F(SettingsFillingTest, UpdateBoxAndTimeReachTheSettings) {
    // The file ticks this box, so a single click unticks it.
    control<QCheckBox>("CBActualizaciones").click();
    EXPECT_FALSE(program->configuracion.actAutomaticas);

    control<QTimeEdit>("DTPHora").setTime(QTime(23, 59, 59));
    // The last second of the day, 23 * 3600 + 59 * 60 + 59 = 86399, keeps the fraction just below
    // 1.
    EXPECT_EQ(program->configuracion.horaBackups, 86399 / secondsPerDay);
}

TEST_F(SettingsFillingTest, VersionDaysReachTheSettingsAndNoneIsAChoice) {
    auto& days = control<QSpinBox>("SEVersiones");
    // setValue() clamps to the range, so 0 can be chosen only while the minimum is 0.
    EXPECT_EQ(days.minimum(), 0);
    days.setValue(0);
    EXPECT_EQ(program->configuracion.conservarVersiones, 0);
    // Emptying the text makes the digits replace the old number. Typing passes through 9 before
    // 90, and the settings must end with the last value.
    days.clear();
    QTest::keyClicks(&days, "90");
    EXPECT_EQ(program->configuracion.conservarVersiones, 90);
}

// An unreadable time is said, and the start goes on as with any other: the controls show the
// other settings, the daemon answers, and the time is midnight until saved.
class BadTimeStart : public FormTest {};

TEST_F(BadTimeStart, TheStartGoesOnWithTheTimeAtMidnight) {
    const struct {
        const char* name;
        const char* time;
    } cases[] = {
        {"not a time", "mediodia"},
        {"hour out of range", "25:00:00"},
        {"minutes out of range", "08:75"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown(); // the previous case's window and daemon
        dialogs.errors.clear();
        // The bad time sits between good keys, so a reader that stopped at it would lose exclude.
        // dias=2 is bit 1, Tuesday alone.
        folder.writeFile("Quorvane.conf", QByteArray("[Quorvane]\r\nuser = ana\r\ndias=2\r\n"
                                                     "horaBackup=") +
                                              c.time + "\r\nexclude=*.tmp\r\n");
        folder.writeFile("Quorvane.lst", "/srv/fotos\r\n");
        openForm();

        // Guards front() below against an empty list. The count is per start because the errors
        // were cleared above.
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_TRUE(dialogs.errors.front().contains(
            QStringLiteral("La hora de la copia programada no se puede leer")))
            << dialogs.errors.front().toStdString();
        EXPECT_EQ(control<QTimeEdit>("DTPHora").time(), QTime(0, 0));
        EXPECT_TRUE(control<QCheckBox>("CBMartes").isChecked()) << "later keys are read";
        EXPECT_EQ(control<QLineEdit>("EExclude").text(), "*.tmp");
        EXPECT_EQ(control<QListWidget>("ListBoxCarpetas").count(), 1);
        // rc/noop is rclone's echo call, so it checks only that the daemon answers.
        EXPECT_NO_THROW(program->rclone.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")))
            << "the daemon was started";
    }
}

} // namespace
