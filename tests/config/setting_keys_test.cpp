// The table of settings keys: every key goes through the file and back, and a file written
// before the newer keys existed still loads and keeps what it holds.
#include "config/setting_keys.h"

#include "config_test_helpers.h"

#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

using C = TConfiguracion;

// A value of the key's field unlike its default, so that a key dropped on the way shows.
void changeField(C& settings, const SettingKey& key) {
    // key.field is a variant of member pointers. visit passes in the alternative this key holds,
    // and the type of the member behind it selects one branch at compile time.
    std::visit(
        [&](auto field) {
            using Value = std::remove_reference_t<decltype(settings.*field)>;
            // The bool branch has to come before the numeric fallback: true plus 0x55 cast back to
            // bool is still true, so the field would not change. The double becomes 18:45:30,
            // which is 67530 / 86400, and an integer 30 becomes 115.
            if constexpr (std::is_same_v<Value, QString>)
                settings.*field = QStringLiteral("otro valor de ") + QLatin1String(key.name);
            else if constexpr (std::is_same_v<Value, bool>)
                settings.*field = !(settings.*field);
            else if constexpr (std::is_same_v<Value, double>)
                settings.*field = (18 * 3600 + 45 * 60 + 30) / 86400.0;
            else
                settings.*field = static_cast<Value>(settings.*field + 0x55);
        },
        key.field);
}

bool sameField(const C& one, const C& other, const SettingKey& key) {
    return std::visit(
        [&](auto field) {
            // A double is saved as clock text such as 19:30:00, so it may come back with a tiny
            // rounding difference. The tolerance of 1e-9 day is under a tenth of a millisecond,
            // far less than the one second the text can tell apart.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(one.*field)>, double>)
                return std::abs(one.*field - other.*field) < 1e-9;
            else
                return one.*field == other.*field;
        },
        key.field);
}

QString fieldText(const C& settings, const SettingKey& key) {
    // Works on a copy with writtenAs cleared, so that settingText gives the value of the field
    // itself and not the fixed text. The entry in the table stays untouched.
    SettingKey unfixed = key;
    unfixed.writtenAs = nullptr;
    return settingText(settings, unfixed);
}

// `defaults` holds every setting's default until a test changes it.
class SettingKeysTest : public ProgramFolder {
  protected:
    // A reference and not a copy: loading into or changing defaults changes the fixture's config.
    C& defaults = config;
};

TEST_F(SettingKeysTest, EachKeyHasItsOwnNameAndField) {
    QSet<QString> names;
    for (const SettingKey& key : settingKeys()) {
        SCOPED_TRACE(key.name);
        EXPECT_FALSE(names.contains(QString::fromLatin1(key.name).toLower()))
            << "the file matches names ignoring case";
        names.insert(QString::fromLatin1(key.name).toLower());
        // Changing this key's field leaves every other key's field as it was.
        C changed = defaults;
        changeField(changed, key);
        // Entries are told apart by address, so both loops must walk the same table. If two keys
        // shared a field, changing it through one would show up under the other and fail here.
        for (const SettingKey& other : settingKeys())
            EXPECT_EQ(sameField(changed, defaults, other), &other != &key) << other.name;
    }
}

TEST_F(SettingKeysTest, EveryKeyRoundTripsThroughTheFileAloneAndWithTheOthers) {
    // From here on defaults holds what a load gives, so it can be compared field by field with
    // what is loaded later.
    defaults.cargarConfiguracion();
    C everyKey = defaults;
    for (const SettingKey& key : settingKeys()) {
        SCOPED_TRACE(key.name);
        // Each pass starts again from the defaults and changes one key, while everyKey gathers the
        // changes of all passes for the check after the loop.
        C changed = defaults;
        changeField(changed, key);
        changeField(everyKey, key);
        changed.guardarConfiguracion();
        const C back = loaded();
        // The other keys are checked too, so a value saved under a neighbour's name is caught as
        // well as one that gets lost.
        for (const SettingKey& other : settingKeys()) {
            // A key written as a fixed text comes back as that text.
            const C& expected = &other == &key && !key.writtenAs ? changed : defaults;
            EXPECT_TRUE(sameField(back, expected, other))
                << other.name << " came back as " << fieldText(back, other).toStdString();
        }
    }
    // With all fields changed at once, a key that has a fixed text must still read back as its
    // default.
    everyKey.guardarConfiguracion();
    const C back = loaded();
    for (const SettingKey& key : settingKeys()) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(sameField(back, key.writtenAs ? defaults : everyKey, key))
            << fieldText(back, key).toStdString();
    }
}

TEST_F(SettingKeysTest, DefaultsAreWhatAMissingKeyReads) {
    C fromTable;
    // Two sources of the defaults have to agree: applyDefault run over the table, and a load made
    // without this test saving any key.
    for (const SettingKey& key : settingKeys())
        applyDefault(fromTable, key);
    const C fromEmptyFile = loaded();
    for (const SettingKey& key : settingKeys()) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(sameField(fromTable, fromEmptyFile, key));
        // Stricter than the field comparison: defaultText must be spelled just as settingText
        // writes it, so another spelling of the same value fails.
        EXPECT_EQ(settingText(fromTable, key), QString::fromLatin1(key.defaultText));
    }
}

// Written before the keys "iniciosesion", "recuperar", "verificar" and "versiones" existed, with
// Windows line breaks and blanks around some "=".
TEST_F(SettingKeysTest, AnOlderFileLoadsAndASaveAddsOnlyTheNewerKeys) {
    const QByteArray older = readFileBytes(
        QStringLiteral(QUORVANE_FIXTURES "/config/settings_before_session_start.conf"));
    // The test works on a copy in the program folder, because the save below rewrites the file it
    // loaded.
    writeFileBytes(defaults.settingsPath(), older);
    C settings = loaded();
    EXPECT_EQ(settings.tipo, "webdav");
    EXPECT_EQ(settings.url, "https://dav.example.org/remote.php/webdav");
    EXPECT_EQ(settings.vendor, "other");
    EXPECT_EQ(settings.usuario, "ana");
    EXPECT_EQ(settings.loglevel, "NOTICE");
    EXPECT_EQ(settings.diasBackup, 21);
    // 19:30:00 is 70200 seconds, or 0.8125 of a day.
    EXPECT_DOUBLE_EQ(settings.horaBackups, (19 * 3600 + 30 * 60) / 86400.0);
    EXPECT_EQ(settings.urlnotificaciones, "http://avisos.example.org/sendmail.php");
    EXPECT_TRUE(settings.actAutomaticas);
    EXPECT_EQ(settings.bandwidth, "512k");
    EXPECT_EQ(settings.exclude, "*.{iso,exe,tmp}");
    EXPECT_EQ(settings.repetirbackup, 6);
    // This field and the three after it have no line in the older file, so the values expected are
    // the defaults.
    EXPECT_FALSE(settings.iniciarConSesion);
    EXPECT_TRUE(settings.recuperarPerdidas);
    EXPECT_FALSE(settings.verificarTrasCopia);
    EXPECT_EQ(settings.conservarVersiones, 30);

    settings.guardarConfiguracion();
    // The whole file is compared byte for byte, so order and line breaks count too. The pass line
    // keeps the blanks around its "=", and the four newer keys follow the older ones.
    EXPECT_EQ(readFileBytes(defaults.settingsPath()),
              "[Quorvane]\r\n"
              "type=webdav\r\n"
              "url=https://dav.example.org/remote.php/webdav\r\n"
              "vendor=other\r\n"
              "user=ana\r\n"
              "pass = Xb3kPq9vN2sL0wQ7mZ4tR8yU1cE6aF5d\r\n"
              "loglevel=NOTICE\r\n"
              "dias=21\r\n"
              "horaBackup=19:30:00\r\n"
              "urlnotificaciones=http://avisos.example.org/sendmail.php\r\n"
              "actautomaticas=1\r\n"
              "bandwidth=512k\r\n"
              "exclude=*.{iso,exe,tmp}\r\n"
              "repetir=6\r\n"
              "iniciosesion=0\r\n"
              "recuperar=1\r\n"
              "verificar=0\r\n"
              "versiones=30\r\n");
}

} // namespace
