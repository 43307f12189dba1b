// The command-line splitter: any text splits, and any arguments quoted by quoteArgument come
// back unchanged from splitCommandLine.
#include "fuzz_support.h"

#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = utf8Text(data, size);
    splitCommandLine(text);

    // The input cut at NUL characters is a list of arguments after the program.
    const QStringList arguments = text.split(QChar(u'\0'));
    QString commandLine = QStringLiteral("prog");
    for (const QString& argument : arguments)
        commandLine += u' ' + quoteArgument(argument);
    check(splitCommandLine(commandLine) == QStringList{QStringLiteral("prog")} + arguments,
          "quoted arguments split back unchanged");
    return 0;
}
