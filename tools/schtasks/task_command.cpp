#include "schtasks/task_command.h"

#include "common/control_characters.h"
#include "common/errors.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace {

// Plain words such as "/Backup" stay readable in the crontab.
QByteArray shellWord(const QByteArray& word) {
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || QByteArray("/._-+:=,@").contains(c);
    });
    return plain ? word : shellQuote(word);
}

QByteArray folderOf(const QByteArray& program) {
    const qsizetype slash = program.lastIndexOf('/');
    return slash == 0 ? QByteArray("/") : program.left(slash);
}

} // namespace

TaskCommand parseTaskCommand(const QString& value) {
    const QString expected = QStringLiteral(" (expected '<absolute program path>' /Backup)");
    if (!value.startsWith(u'\''))
        throw AppError(QStringLiteral("The /TR value does not start with a quoted program path: ") +
                       value + expected);
    // The path may hold quotes of its own; the arguments after it hold none, so the path ends
    // at the last quote.
    const qsizetype closing = value.lastIndexOf(u'\'');
    if (closing < 1)
        throw AppError(QStringLiteral("The /TR value has no closing quote: ") + value + expected);
    const QString rest = value.mid(closing + 1);
    if (!rest.isEmpty() && !rest.startsWith(u' '))
        throw AppError(QStringLiteral("The /TR value has text right after the quoted path: ") +
                       value + expected);

    TaskCommand command{value.mid(1, closing - 1), rest.split(u' ', Qt::SkipEmptyParts)};
    if (!command.program.startsWith(u'/'))
        throw AppError(QStringLiteral("The /TR program path is not absolute: ") + value + expected);
    // A line break would end the cron line in the middle of the command, and cron takes a
    // backslash as its own escape.
    if (hasControlCharacter(value))
        throw AppError(QStringLiteral("The /TR value holds a control character") + expected);
    if (command.program.contains(u'\\'))
        throw AppError(QStringLiteral("The /TR program path holds a backslash, which cron would "
                                      "take as an escape: ") +
                       value);
    return command;
}

QByteArray shellQuote(const QByteArray& word) {
    QByteArray quoted = word;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

QByteArray cronCommand(const TaskCommand& command, const QString& configHome) {
    const QByteArray program = QFile::encodeName(command.program);
    QByteArray line =
        "cd " + shellQuote(folderOf(program)) + " && env -u DISPLAY -u WAYLAND_DISPLAY ";
    if (configHome.startsWith(u'/') && !hasControlCharacter(configHome))
        line += "XDG_CONFIG_HOME=" + shellQuote(QFile::encodeName(configHome)) + ' ';
    line += shellQuote(program);
    for (const QString& argument : command.arguments)
        line += ' ' + shellWord(argument.toLocal8Bit());
    // cron turns an unescaped "%" into a line break.
    line.replace('%', "\\%");
    return line;
}
