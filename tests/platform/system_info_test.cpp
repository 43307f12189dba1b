/*
 * Checks locale formats, the temporary folder, GUID text and display detection, mostly against
 * tables of inputs. The tests that change the environment hold a ScopedVariable for each variable
 * they touch, so their loops can set and unset it freely and the former value comes back at the
 * end. The user locale is shared state without such a guard: its test must put the system locale
 * back itself.
 */
#include "platform/system_info.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Restores an environment variable when the test ends.
class ScopedVariable {
  public:
    // The flag is kept apart from the value because qgetenv gives an empty array both for an unset
    // variable and for one set to nothing.
    explicit ScopedVariable(const char* name)
        : name(name), had(qEnvironmentVariableIsSet(name)), value(qgetenv(name)) {}
    ~ScopedVariable() {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name;
    bool had;
    QByteArray value;
};

TEST(SystemInfo, DecimalSeparatorAndLongTimeFormatFollowTheUserLocale) {
    const struct {
        const char* name;
        QLocale locale;
        QChar separator;
        QString timeFormat;
    } cases[] = {
        {"english", QLocale(QLocale::English, QLocale::UnitedStates), u'.', "h:mm:ss AP"},
        {"german", QLocale(QLocale::German, QLocale::Germany), u',', "HH:mm:ss"},
        {"spanish", QLocale(QLocale::Spanish, QLocale::Spain), u',', "H:mm:ss"},
        {"c", QLocale::c(), u'.', "HH:mm:ss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setUserLocale(c.locale);
        EXPECT_EQ(decimalSeparator(), c.separator);
        EXPECT_EQ(longTimeFormat(), c.timeFormat);
    }
    // A failed EXPECT does not end the test, so this line is still reached and later tests do not
    // inherit the C locale of the last case.
    setUserLocale(QLocale::system());
}

TEST(SystemInfo, TempFolderIsTempThenTmpdirThenTmp) {
    ScopedVariable savedTemp("TEMP");
    ScopedVariable savedTmpdir("TMPDIR");
    struct Case {
        const char* name;
        const char* temp; // nullptr: unset
        const char* tmpdir;
        QString expected;
    };
    const Case cases[] = {
        {"TEMP wins", "/var/tmp/quorvane", "/srv/tmp", QStringLiteral("/var/tmp/quorvane")},
        {"TMPDIR without TEMP", nullptr, "/srv/tmp", QStringLiteral("/srv/tmp")},
        {"empty TEMP counts as unset", "", "/srv/tmp", QStringLiteral("/srv/tmp")},
        {"neither", nullptr, nullptr, QStringLiteral("/tmp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] :
             {std::pair{"TEMP", c.temp}, std::pair{"TMPDIR", c.tmpdir}}) {
            // Both variables are written in each round, or a value from the case before would
            // decide this one. An empty string is not a null pointer, so it leaves the variable
            // set but empty.
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        EXPECT_EQ(tempFolder(), c.expected);
    }
}

TEST(SystemInfo, GuidTextIsRegistryFormAndNewEachTime) {
    const QRegularExpression registryForm(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString first = newGuidText();
    EXPECT_TRUE(registryForm.match(first).hasMatch()) << first.toStdString();
    // The pattern's `$` would also match before a final line break; the length rules that out: 32
    // digits, 4 hyphens and 2 braces make 38.
    EXPECT_EQ(first.size(), 38);
    EXPECT_NE(first, newGuidText());
}

TEST(SystemInfo, ADisplayIsEitherXOrWayland) {
    ScopedVariable x("DISPLAY");
    ScopedVariable wayland("WAYLAND_DISPLAY");
    const struct {
        const char* name;
        const char* display;
        const char* waylandDisplay;
        bool expected;
    } cases[] = {
        {"none", nullptr, nullptr, false},
        {"empty x", "", nullptr, false},
        {"x", ":0", nullptr, true},
        {"wayland", nullptr, "wayland-0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.display ? qputenv("DISPLAY", c.display) : qunsetenv("DISPLAY");
        c.waylandDisplay ? qputenv("WAYLAND_DISPLAY", c.waylandDisplay)
                         : qunsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(hasDisplay(), c.expected);
    }
}

} // namespace
