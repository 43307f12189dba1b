#include "platform/system_info.h"

#include <QUuid>
#include <optional>
#include <unistd.h>

namespace {

std::optional<QLocale>& chosenLocale() {
    static std::optional<QLocale> locale;
    return locale;
}

// Drops the time-zone field ("t" and its longer forms) of a Qt time format together with the
// parentheses around it and the blank that joins it to the rest: the settings file holds a
// time of day, not a moment. Quoted literal text is left alone.
QString withoutTimeZone(const QString& format) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && c == u't') {
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
            if (result.endsWith(u'(')) {
                result.chop(1);
                if (i + 1 < format.size() && format.at(i + 1) == u')')
                    ++i;
            }
            if (result.endsWith(u' '))
                result.chop(1);
            else if (result.isEmpty() && i + 1 < format.size() && format.at(i + 1) == u' ')
                ++i;
            continue;
        }
        result += c;
    }
    return result;
}

} // namespace

QString computerName() {
    char buffer[256] = {};
    // One byte short of the buffer, so the name is always terminated.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer);
}

QLocale userLocale() {
    return chosenLocale().value_or(QLocale::system());
}

void setUserLocale(const QLocale& locale) {
    chosenLocale() = locale;
}

QChar decimalSeparator() {
    const QString point = userLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QString longTimeFormat() {
    return longTimeFormatOf(userLocale());
}

QString longTimeFormatOf(const QLocale& locale) {
    return withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

QString tempFolder() {
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (!folder.isEmpty())
            return folder;
    }
    return QStringLiteral("/tmp");
}

QString newGuidText() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
