// The command-line rules of the Windows C runtime: portable text handling, no system calls.
#include "platform/process.h"

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

// Walks the text once with `i`: first the program, then the arguments under their own quoting
// rules. An empty or blank line gives an empty list, so callers must check before taking the
// program.
QStringList splitCommandLine(const QString& commandLine) {
    QStringList arguments;
    const qsizetype size = commandLine.size();
    qsizetype i = 0;
    while (i < size && isBlank(commandLine[i]))
        ++i;
    if (i == size)
        return arguments;

    // The program has no escapes, so a quoted folder path may end in a backslash.
    if (commandLine[i] == u'"') {
        // Without a closing quote the program takes the rest of the line. After a closing one the
        // next argument may follow with no blank between.
        const qsizetype close = commandLine.indexOf(u'"', i + 1);
        const qsizetype end = close < 0 ? size : close;
        arguments.append(commandLine.mid(i + 1, end - i - 1));
        i = close < 0 ? size : close + 1;
    } else {
        const qsizetype start = i;
        while (i < size && !isBlank(commandLine[i]))
            ++i;
        arguments.append(commandLine.mid(start, i - start));
    }

    for (;;) {
        while (i < size && isBlank(commandLine[i]))
            ++i;
        if (i == size)
            return arguments;
        QString argument;
        // Quotes only switch grouping on and off and are not copied, so a pair with nothing inside
        // still gives an empty argument.
        bool quoted = false;
        while (i < size && (quoted || !isBlank(commandLine[i]))) {
            const QChar c = commandLine[i];
            if (c == u'\\') {
                qsizetype run = 0;
                while (i < size && commandLine[i] == u'\\') {
                    ++run;
                    ++i;
                }
                // Backslashes are special only before a quote: three and a quote give one
                // backslash and a literal quote, while three before a letter stay three.
                if (i < size && commandLine[i] == u'"') {
                    // 2n: n backslashes, the quote groups (next round); 2n+1: a literal quote.
                    argument += QString(run / 2, u'\\');
                    if (run % 2 == 1) {
                        argument += u'"';
                        ++i;
                    }
                } else {
                    argument += QString(run, u'\\');
                }
            } else if (c == u'"') {
                // A doubled quote inside quotes is one literal quote and the grouping goes on:
                // "a""b c" gives a"b c.
                if (quoted && i + 1 < size && commandLine[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.append(argument);
    }
}

// The reverse of the argument rules in splitCommandLine. An empty argument needs quotes or it
// would vanish; backslashes alone need none, being literal when no quote follows.
QString quoteArgument(const QString& argument) {
    const bool needsQuotes = argument.isEmpty() || argument.contains(u' ') ||
                             argument.contains(u'\t') || argument.contains(u'"');
    if (!needsQuotes)
        return argument;
    QString quoted(u'"');
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        // The backslashes before a quote are already copied, so as many again plus one are added:
        // one backslash and a quote become three backslashes and a quote.
        quoted += c == u'"' ? QString(backslashes + 1, u'\\') + c : QString(c);
        backslashes = c == u'\\' ? backslashes + 1 : 0;
    }
    // Backslashes before the closing quote must not escape it.
    quoted += QString(backslashes, u'\\') + u'"';
    return quoted;
}
