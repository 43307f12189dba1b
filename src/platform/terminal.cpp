/*
 * Converts text to the locale's 8-bit encoding and flushes the stream after each write, so output
 * shows at once even where a pipe or file would buffer it.
 */
#include "platform/terminal.h"

#include <cstdio>
#include <unistd.h>

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

namespace {

void writeNow(const QString& text, std::FILE* stream) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void writeStandardErrorLine(const QString& line) {
    writeNow(line + u'\n', stderr);
}

void writeStandardOutput(const QString& text) {
    writeNow(text, stdout);
}
