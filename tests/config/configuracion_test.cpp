/*
 * Runs TConfiguracion against real files in a temporary folder: the settings, the folder list and
 * the version file. Most tests plant bytes, load, perhaps change a field, save, and then compare
 * the bytes or load them into a fresh object. A load fills missing or unusable keys with defaults;
 * a save edits known keys where they stand and appends the missing ones. Trouble surfaces in three
 * ways, each with its own tests: a thrown exception, an error dialog, or the loadProblem field.
 */
#include "config/configuracion.h"

#include "common/errors.h"
#include "config/folder_list.h"
#include "config_test_helpers.h"
#include "support/recorded_dialogs.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// What a save writes when the defaults meet no earlier settings. Several tests compare against it
// byte for byte, so a new key or a changed default must be entered here in its place in the save
// order.
const QByteArray firstSave = "[Quorvane]\n"
                             "type=webdav\n"
                             "url=\n"
                             "vendor=other\n"
                             "user=\n"
                             "dias=0\n"
                             "horaBackup=00:00:00\n"
                             "urlnotificaciones=\n"
                             "actautomaticas=0\n"
                             "bandwidth=0\n"
                             "loglevel=NOTICE\n"
                             "exclude=*.{iso,exe}\n"
                             "repetir=0\n"
                             "iniciosesion=0\n"
                             "recuperar=1\n"
                             "verificar=0\n"
                             "versiones=30\n";

// The temporary folder is still empty, so these values come from the defaults and not from a file.
TEST_F(ProgramFolder, FirstStartLoadsTheDefaults) {
    config.cargarConfiguracion();
    EXPECT_EQ(config.tipo, "webdav");
    EXPECT_EQ(config.url, "");
    EXPECT_EQ(config.vendor, "other");
    EXPECT_EQ(config.usuario, "");
    EXPECT_EQ(config.loglevel, "NOTICE");
    EXPECT_EQ(config.diasBackup, 0);
    // The time is a fraction of a day: 0.0 is midnight, saved as 00:00:00.
    EXPECT_EQ(config.horaBackups, 0.0);
    EXPECT_EQ(config.urlnotificaciones, "");
    EXPECT_FALSE(config.iniciarConSesion);
    EXPECT_FALSE(config.actAutomaticas);
    EXPECT_EQ(config.bandwidth, "0");
    EXPECT_EQ(config.exclude, "*.{iso,exe}");
    EXPECT_EQ(config.repetirbackup, 0);
    EXPECT_TRUE(config.recuperarPerdidas);
    EXPECT_FALSE(config.verificarTrasCopia);
    EXPECT_EQ(config.conservarVersiones, 30);
    EXPECT_EQ(config.version, "");
    EXPECT_TRUE(config.carpetas.isEmpty());
    EXPECT_EQ(config.equipo, QSysInfo::machineHostName());
    // The remote target is derived from the computer's name: a host called PC01 gives
    // "Quorvane:PC01/".
    EXPECT_EQ(config.destinoremoto, "Quorvane:" + config.equipo + "/");
}

TEST_F(ProgramFolder, FirstSaveWritesEveryKeyInSaveOrderAndAnEmptyList) {
    config.cargarConfiguracion();
    EXPECT_TRUE(config.guardarConfiguracion());
    EXPECT_EQ(savedSettings(), firstSave);
    // The list file must exist even with no folders, since readFileBytes fails the test when it
    // cannot open it.
    EXPECT_EQ(readFileBytes(config.folderListPath()), "");
}

// loaded() hands on ruta alone, so here the version file is found without rutaPrograma being set.
TEST_F(ProgramFolder, VersionComesFromVersionIni) {
    writeFileBytes(config.versionPath(), "[Quorvane]\nversion=2.4.1\n");
    EXPECT_EQ(loaded().version, "2.4.1");
}

// An installed program keeps its files per user; its version file stays in its own folder.
TEST_F(ProgramFolder, VersionComesFromTheProgramFolderWhenTheFilesLiveElsewhere) {
    QTemporaryDir programDir;
    config.rutaPrograma = programDir.path() + u'/';
    writeFileBytes(config.rutaPrograma + "version.ini", "[Quorvane]\nversion=3.0.0\n");
    writeSettings("[Quorvane]\nuser=ana\n");
    // Loads into config itself, because the fresh object of loaded() would not carry rutaPrograma.
    config.cargarConfiguracion();
    EXPECT_EQ(config.version, "3.0.0");
    EXPECT_EQ(config.usuario, "ana");
    config.guardarConfiguracion();
    // A save must leave the program folder alone: settings and list go to ruta, even though the
    // version was read from here.
    EXPECT_FALSE(QFile::exists(config.rutaPrograma + "Quorvane.conf"));
    EXPECT_FALSE(QFile::exists(config.rutaPrograma + "Quorvane.lst"));
}

// Neither address is normalised: http stays http, and no slash is added at the end.
TEST_F(ProgramFolder, StoredAddressesAreKeptAsTheyAre) {
    writeSettings("[Quorvane]\nurl=https://cloud.quorvane.example/seafdav\n"
                  "urlnotificaciones=http://cloud.quorvane.example/mails/sendmail.php\n");
    config.cargarConfiguracion();
    EXPECT_EQ(config.url, "https://cloud.quorvane.example/seafdav");
    EXPECT_EQ(config.urlnotificaciones, "http://cloud.quorvane.example/mails/sendmail.php");
    config.guardarConfiguracion();
    EXPECT_EQ(loaded().url, "https://cloud.quorvane.example/seafdav");
}

// One key with its raw text as typed after the "=", and the number the field must hold; on/off
// keys count as 1 or 0.
struct IntegerKeyCase {
    const char* name;
    const char* key;
    const char* text;
    int expected;
};

// Finds the field that a settings key fills. A key without a branch, as repetir, ends at
// repetirbackup, so a new key in the table needs a branch here or it is compared with the wrong
// field.
int integerField(const TConfiguracion& config, const QString& key) {
    if (key == "dias")
        return config.diasBackup;
    if (key == "actautomaticas")
        return config.actAutomaticas ? 1 : 0;
    if (key == "iniciosesion")
        return config.iniciarConSesion ? 1 : 0;
    if (key == "recuperar")
        return config.recuperarPerdidas ? 1 : 0;
    if (key == "verificar")
        return config.verificarTrasCopia ? 1 : 0;
    if (key == "versiones")
        return config.conservarVersiones;
    return config.repetirbackup;
}

// dias is cut to 8 bits, so 300 (256 + 44) loads as 44 and -1 as 255. The on/off keys take a
// nonzero number as true. Text that is not wholly a number, such as "3h", gives the key's own
// default, which is 1 for recuperar and 30 for versiones.
TEST_F(ProgramFolder, IntegerKeysKeepTheirRulesAndFallBackToTheirDefault) {
    const IntegerKeyCase cases[] = {
        {"dias keeps its low 8 bits", "dias", "300", 44},
        {"dias of -1 is every bit", "dias", "-1", 255},
        {"dias not a number", "dias", "lunes", 0},
        {"dias empty", "dias", "", 0},
        {"actautomaticas 2 is true", "actautomaticas", "2", 1},
        {"actautomaticas 0 is false", "actautomaticas", "0", 0},
        {"actautomaticas not a number", "actautomaticas", "yes", 0},
        {"repetir", "repetir", "12", 12},
        {"iniciosesion 1 is true", "iniciosesion", "1", 1},
        {"iniciosesion not a number", "iniciosesion", "si", 0},
        {"recuperar 0 is off", "recuperar", "0", 0},
        {"recuperar not a number keeps it on", "recuperar", "no", 1},
        {"verificar 1 is on", "verificar", "1", 1},
        {"verificar not a number keeps it off", "verificar", "si", 0},
        {"versiones 0 keeps none", "versiones", "0", 0},
        {"versiones a year", "versiones", "365", 365},
        {"versiones negative keeps 30", "versiones", "-5", 30},
        {"versiones not a number keeps 30", "versiones", "un mes", 30},
        {"repetir beyond 32 bits", "repetir", "4294967296", 0},
        {"repetir with trailing text", "repetir", "3h", 0},
    };
    for (const IntegerKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each write replaces the whole file and each load starts from a fresh object, so no case
        // inherits a value from the one before.
        writeSettings(QByteArray("[Quorvane]\n") + c.key + "=" + c.text + "\n");
        EXPECT_EQ(integerField(loaded(), QString::fromLatin1(c.key)), c.expected);
    }
}

// A count typed by hand that is no whole number of 0 or more once read as none: the next good
// run removed every kept version. It keeps the default, and the load says so.
TEST_F(ProgramFolder, AVersionCountThatIsNoWholeNumberKeepsTheDefaultAndIsReported) {
    // The message quotes the text as typed, so the expected sentence is built for each case.
    const auto report = [](const QString& text) {
        return "El valor de versiones en la configuración («" + text +
               "») no es un número entero de 0 o más; queda en 30, el valor por defecto, hasta "
               "que se guarde otro.";
    };
    const struct {
        const char* name;
        QString text;
        int expected;
        // Told apart from expected, since a value can be accepted silently: "-0" reads as 0 and is
        // a valid count, while "-5" falls back to 30 with a report.
        bool reported;
    } cases[] = {
        {"negative", "-5", 30, true},    {"minus zero", "-0", 0, false},
        {"a word", "un mes", 30, true},  {"empty", "", 30, true},
        {"a fraction", "1.5", 30, true}, {"beyond 32 bits", "4294967296", 30, true},
        {"none", "0", 0, false},         {"a year", "365", 365, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, made before the load, keeps one case's errors out of the
        // next.
        RecordedDialogs dialogs;
        writeSettings("[Quorvane]\nversiones=" + c.text.toUtf8() + "\n");
        EXPECT_EQ(loaded().conservarVersiones, c.expected);
        EXPECT_EQ(dialogs.errors,
                  c.reported ? std::vector<QString>{report(c.text)} : std::vector<QString>{});
    }
}

TEST_F(ProgramFolder, SettingsThatReadWellAreLoadedWithoutAWord) {
    writeSettings("[Quorvane]\nversiones=7\nuser=ana\n");
    writeFileBytes(config.folderListPath(), "/home/ana\r\n/srv/fotos\r\n");
    RecordedDialogs dialogs;
    config.cargarConfiguracion();
    EXPECT_EQ(config.conservarVersiones, 7);
    // front() is evaluated when the check fails, and then the list has an entry; on success it is
    // not called on an empty list.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

// Blank lines in the list are no folders; an entry that is no full path is said at the load and
// kept, so the user sees it in the list and a save loses nothing of what was typed.
TEST_F(ProgramFolder, ABlankLineIsNoFolderAndARelativeOneIsReportedAndKept) {
    // Covers an empty line, one of just a space and a tab, and an extra break at the end.
    writeFileBytes(config.folderListPath(), "/home/ana\r\n\r\n \t\r\nDocumentos\r\n\r\n");
    RecordedDialogs dialogs;
    config.cargarConfiguracion();
    EXPECT_EQ(config.carpetas, (QStringList{"/home/ana", "Documentos"}));
    // The dialog shows folderEntryProblem's text plus a full stop, so both places share one
    // wording.
    EXPECT_EQ(dialogs.errors, std::vector<QString>{*folderEntryProblem("Documentos") + "."});
    config.guardarConfiguracion();
    // The save writes the two kept entries, and the blank lines are gone from the file.
    EXPECT_EQ(readFileBytes(config.folderListPath()), "/home/ana\r\nDocumentos\r\n");
}

// The loaded value stays in memory as read, but the save writes a fixed "other" over it.
TEST_F(ProgramFolder, VendorIsReadButSavedAsOther) {
    writeSettings("[Quorvane]\nvendor=nextcloud\n");
    config.cargarConfiguracion();
    EXPECT_EQ(config.vendor, "nextcloud");
    config.guardarConfiguracion();
    EXPECT_TRUE(savedSettings().contains("\nvendor=other\n"));
    EXPECT_FALSE(savedSettings().contains("nextcloud"));
}

TEST_F(ProgramFolder, KeysWithoutAControlSurviveEverySave) {
    writeSettings("[Quorvane]\ntype=sftp\nurl=https://dav.example.org/x\nloglevel=DEBUG\n");
    // Repeated rounds show that a save's own output loads and saves again without the values
    // drifting back to defaults.
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        config.cargarConfiguracion();
        config.guardarConfiguracion();
        const TConfiguracion again = loaded();
        EXPECT_EQ(again.tipo, "sftp");
        EXPECT_EQ(again.url, "https://dav.example.org/x");
        EXPECT_EQ(again.loglevel, "DEBUG");
    }
}

// The daemon stores the password ("pass") in our section; comments and its other remotes
// share the file. A save changes our keys only.
TEST_F(ProgramFolder, SaveKeepsThePasswordCommentsAndOtherSectionsByteForByte) {
    writeSettings(readFileBytes(QStringLiteral(QUORVANE_FIXTURES "/config/rclone_written.conf")));
    config.cargarConfiguracion();
    EXPECT_EQ(config.usuario, "ana");
    // The file's [offsite] section has dias = 99, so a reader that ignored sections would give 99
    // here.
    EXPECT_EQ(config.diasBackup, 0) << "a key of another section was read";
    config.guardarConfiguracion();
    // Existing lines keep their place and spacing: loglevel stays ahead of dias, unlike in a first
    // save, and "pass" keeps the spaces around its "=". Missing keys go in after the section's
    // last entry, before the blank line and the next remote.
    EXPECT_EQ(savedSettings(),
              "; Settings of Quorvane; the daemon keeps the account password here.\n"
              "[Quorvane]\n"
              "type=webdav\n"
              "url=https://dav.example.org/remote.php/webdav\n"
              "vendor=other\n"
              "user=ana\n"
              "pass = Xb3kPq9vN2sL0wQ7mZ4tR8yU1cE6aF5d\n"
              "loglevel=DEBUG\n"
              "dias=0\n"
              "horaBackup=00:00:00\n"
              "urlnotificaciones=\n"
              "actautomaticas=0\n"
              "bandwidth=0\n"
              "exclude=*.{iso,exe}\n"
              "repetir=0\n"
              "iniciosesion=0\n"
              "recuperar=1\n"
              "verificar=0\n"
              "versiones=30\n"
              "\n"
              "# another remote of the same daemon\n"
              "[offsite]\n"
              "type = local\n"
              "dias = 99\n");
}

// The list file's bytes before the load and after the save that follows it.
struct FolderListCase {
    const char* name;
    QByteArray before;
    QByteArray after;
};

TEST_F(ProgramFolder, FolderListRoundTripsByteForByte) {
    const QByteArray twoPaths = "/home/ana/Documentos\r\n/srv/fotos con espacios\r\n";
    // chopped(2) takes off the last "\r\n". Both forms load as the same two folders, and the save
    // ends every entry with a line break, so both end up equal.
    const FolderListCase cases[] = {
        {"final line break", twoPaths, twoPaths},
        {"no final line break", twoPaths.chopped(2), twoPaths},
    };
    for (const FolderListCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(config.folderListPath(), c.before);
        config.cargarConfiguracion();
        EXPECT_EQ(config.carpetas,
                  (QStringList{"/home/ana/Documentos", "/srv/fotos con espacios"}));
        config.guardarConfiguracion();
        EXPECT_EQ(readFileBytes(config.folderListPath()), c.after);
    }
}

// A scheduled run has the C locale; the time was saved under the user's.
TEST_F(ProgramFolder, TimeSavedUnderTheUsersLocaleLoadsUnderC) {
    // 19:30 is 70200 s of 86400, or 0.8125 of a day.
    const double halfPastSevenPm = (19 * 3600 + 30 * 60) / 86400.0;
    {
        // This locale lasts until the end of the block, so the save uses it and the load further
        // down runs under the fixture's C locale.
        UserLocaleScope user{QLocale(QStringLiteral("en_US"))};
        config.horaBackups = halfPastSevenPm;
        config.guardarConfiguracion();
    }
    // The file holds the time in the user's format, so the load has to understand more than the
    // current locale's own form.
    EXPECT_TRUE(savedSettings().contains("\nhoraBackup=7:30:00 PM\n"));
    EXPECT_DOUBLE_EQ(loaded().horaBackups, halfPastSevenPm);
}

// The bad time stands before exclude in the file and must not stop the reading there: the
// exception comes once the other keys and the folder list are in.
TEST_F(ProgramFolder, UnreadableTimeIsReportedAfterEverythingElseIsRead) {
    writeSettings("[Quorvane]\nuser=ana\nhoraBackup=  25:99  \nexclude=*.tmp\n");
    writeFileBytes(config.folderListPath(), "/home/ana\r\n");
    // Leftover values are planted so that the checks below prove the load replaced them rather
    // than left them alone.
    config.carpetas = QStringList{"/left/from/before"};
    config.exclude = "left from before";
    // The spaces around the stored time are trimmed before it is quoted in the message.
    EXPECT_THAT([&] { config.cargarConfiguracion(); },
                ThrowsMessage<ConversionError>(StrEq("''25:99'' is not a valid time")));
    EXPECT_EQ(config.usuario, "ana");
    EXPECT_EQ(config.exclude, "*.tmp");
    EXPECT_EQ(config.carpetas, QStringList{"/home/ana"});
    EXPECT_EQ(config.horaBackups, 0.0);

    // A save after such a start loses none of the user's settings.
    config.guardarConfiguracion();
    EXPECT_TRUE(savedSettings().contains("\nexclude=*.tmp\n"));
    EXPECT_EQ(readFileBytes(config.folderListPath()), QByteArray("/home/ana\r\n"));
}

TEST_F(ProgramFolder, FolderListThatCannotBeOpenedIsReported) {
    // A folder in the file's place makes opening fail whatever the user's rights, so this also
    // works for root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Quorvane.lst")));
    EXPECT_THAT([&] { config.cargarConfiguracion(); },
                ThrowsMessage<AppError>(StrEq("No se pudo leer Quorvane.lst: es una carpeta")));
}

// The settings read as missing would send the user after a server that is set: the load says
// why nothing was read, and every setting keeps its default.
TEST_F(ProgramFolder, SettingsFileThatCannotBeReadIsALoadProblemNotAMissingServer) {
    writeFileBytes(config.folderListPath(), "/home/ana\r\n");
    config.cargarConfiguracion();
    EXPECT_EQ(config.loadProblem, std::nullopt);
    // With no settings file at all there is no load problem, and the user is simply asked for the
    // server.
    EXPECT_EQ(config.accountProblem(), QStringLiteral("Indique el servidor de la cuenta."));

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Quorvane.conf")));
    // Unlike an unreadable folder list, unreadable settings do not throw: the reason is stored in
    // loadProblem and the load goes on.
    config.cargarConfiguracion();
    const QString problem = QStringLiteral("No se pudo leer Quorvane.conf: es una carpeta");
    EXPECT_EQ(config.loadProblem, problem);
    // The load problem takes precedence over the missing server, although url is empty in both
    // situations.
    EXPECT_EQ(config.accountProblem(), problem);
    EXPECT_EQ(config.exclude, "*.{iso,exe}");
    EXPECT_EQ(config.carpetas, QStringList{"/home/ana"}) << "the folder list is read all the same";

    // The third stage puts a real file in place and loads the same object again, to show that a
    // load clears the earlier problem.
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("Quorvane.conf")));
    writeSettings("[Quorvane]\nurl=https://nube.example.org/\n");
    config.cargarConfiguracion();
    EXPECT_EQ(config.loadProblem, std::nullopt) << "read again, the problem is gone";
    EXPECT_EQ(config.accountProblem(), std::nullopt);
}

TEST_F(ProgramFolder, FolderListThatCannotBeCreatedIsReportedAfterEveryKey) {
    // The load must come before the folder is made, since it would otherwise throw on the
    // unreadable list.
    config.cargarConfiguracion();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Quorvane.lst")));
    const QString prefix = "Cannot create file \"" + config.folderListPath() + "\". ";
    // Just the start of the message is compared; what follows the path is left open.
    EXPECT_THAT([&] { config.guardarConfiguracion(); },
                ThrowsMessage<AppError>(StartsWith(prefix.toStdString())));
    // The settings are written before the list, so they are complete even though the save ended in
    // an error.
    EXPECT_EQ(savedSettings(), firstSave);
}

TEST_F(ProgramFolder, SettingsFileThatCannotBeWrittenIsReported) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Quorvane.conf")));
    // This load does not throw, though the settings path is a folder; the failure under test is
    // the save's.
    config.cargarConfiguracion();
    config.carpetas = QStringList{"/home/ana"};
    EXPECT_THAT([&] { config.guardarConfiguracion(); },
                ThrowsMessage<AppError>(
                    StrEq(QString("Unable to write to " + config.settingsPath()).toStdString())));
    // The error ends the save before the folder list, so the two files do not drift apart.
    EXPECT_FALSE(QFile::exists(config.folderListPath())) << "the save went on after the error";
}

TEST_F(ProgramFolder, UnwritableProgramFolderKeepsTheOldFiles) {
    writeSettings("[Quorvane]\nuser=ana\npass = secret\n");
    writeFileBytes(config.folderListPath(), "/old\r\n");
    QFile folder(dir.path());
    const QFile::Permissions writable = folder.permissions();
    // Mode 0555 forbids creating or renaming entries in the folder, but not writing into files
    // already there. The expected failure therefore relies on the save going through a new file
    // instead of overwriting the old one in place.
    ASSERT_TRUE(folder.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    QFile probe(dir.filePath(QStringLiteral("probe")));
    // Root ignores the mode, so a trial file shows whether the folder is really closed. Before
    // skipping, the file is removed and the rights are put back so the temporary folder can be
    // cleaned up.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        folder.setPermissions(writable);
        GTEST_SKIP() << "this user (root) can still write into a folder of mode 0555";
    }

    config.cargarConfiguracion();
    config.usuario = "bea";
    config.carpetas = QStringList{"/new"};
    EXPECT_THAT([&] { config.guardarConfiguracion(); },
                ThrowsMessage<AppError>(
                    StrEq(QString("Unable to write to " + config.settingsPath()).toStdString())));
    // Listed with hidden files, so a temporary file left by the failed save would show up.
    const QStringList leftOver = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The rights come back before the comparisons, so a failed check cannot leave the folder
    // locked.
    folder.setPermissions(writable);

    EXPECT_EQ(savedSettings(), "[Quorvane]\nuser=ana\npass = secret\n");
    EXPECT_EQ(readFileBytes(config.folderListPath()), "/old\r\n");
    EXPECT_EQ(leftOver, (QStringList{"Quorvane.conf", "Quorvane.lst"}));
}

TEST_F(ProgramFolder, GarbageLinesAreSkippedOnLoadAndKeptOnSave) {
    // Holds a control byte, bytes that are not UTF-8, a line of bare "=" and an unclosed bracket.
    // The last must not count as a section header, or user=ana after it would fall outside
    // [Quorvane].
    const QByteArray garbage = "\x01\xFF\xFEnot a key\n===\n[unclosed\n";
    writeSettings("[Quorvane]\n" + garbage + "user=ana\n");
    config.cargarConfiguracion();
    EXPECT_EQ(config.usuario, "ana");
    config.guardarConfiguracion();
    EXPECT_TRUE(savedSettings().startsWith("[Quorvane]\n" + garbage + "user=ana\n"));
}

// The last line has no line break, yet its value is read as far as it goes. The save must end that
// line before adding keys, or the next key would run into the exclude value.
TEST_F(ProgramFolder, SettingsFileCutInTheMiddleOfALineLoadsAndSavesWhole) {
    writeSettings("[Quorvane]\nuser=ana\nexclude=*.tm");
    config.cargarConfiguracion();
    EXPECT_EQ(config.exclude, "*.tm");
    config.exclude = "*.tmp";
    config.guardarConfiguracion();
    const TConfiguracion again = loaded();
    EXPECT_EQ(again.usuario, "ana");
    EXPECT_EQ(again.exclude, "*.tmp");
    // user and exclude keep their places with the new value written in; the other keys follow in
    // first-save order.
    EXPECT_EQ(savedSettings(), "[Quorvane]\n"
                               "user=ana\n"
                               "exclude=*.tmp\n"
                               "type=webdav\n"
                               "url=\n"
                               "vendor=other\n"
                               "dias=0\n"
                               "horaBackup=00:00:00\n"
                               "urlnotificaciones=\n"
                               "actautomaticas=0\n"
                               "bandwidth=0\n"
                               "loglevel=NOTICE\n"
                               "repetir=0\n"
                               "iniciosesion=0\n"
                               "recuperar=1\n"
                               "verificar=0\n"
                               "versiones=30\n");
}

TEST_F(ProgramFolder, OverlongValueIsCut) {
    writeSettings("[Quorvane]\nuser=" + QByteArray(5000, 'a') + "\n");
    // Of the 5000 characters, the first 2047 are kept and the rest dropped without an error.
    EXPECT_EQ(loaded().usuario, QString(2047, u'a'));
}

TEST_F(ProgramFolder, MissingSectionReadsDefaultsAndTheSaveAddsIt) {
    const QByteArray otherRemote = "[offsite]\ntype = local\nuser = someone\n";
    writeSettings(otherRemote);
    config.cargarConfiguracion();
    // The other remote's user must not be taken for ours when our section is absent.
    EXPECT_EQ(config.usuario, "");
    config.guardarConfiguracion();
    // The new section goes after the existing text, which stays untouched, with no blank line
    // between them.
    EXPECT_EQ(savedSettings(), otherRemote + firstSave);
}

} // namespace
