// What a terminal user asks first: `--help` and `--version` answer on standard output and
// start nothing (no daemon, no file written into the program folder).
#include "support/program_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct OptionCase {
    const char* name;
    QString option;
    QStringList expected; // lines or parts that the answer must hold
};

TEST(CommandLineOptions, AnswerOnStandardOutputAndStartNothing) {
    TemporaryProgramFolder folder;
    // The program runs from a copy in the temporary folder, so a file it wrote beside itself would
    // show up there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_BUILD_DIR "/quorvane"),
                            folder.file(QStringLiteral("quorvane"))));
    // Taken after the copy, so the executable is part of the list. It holds names only, hidden
    // ones included: a new file is noticed, a changed content is not.
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const OptionCase cases[] = {
        {"help",
         QStringLiteral("--help"),
         {QStringLiteral("/Backup"), QStringLiteral("/Restaurar <carpeta> <destino>"),
          QStringLiteral("(AAAA-MM-DD o \"AAAA-MM-DD HH:MM\"), como estaba entonces"),
          QStringLiteral("/Verificar"), QStringLiteral("/Actualiza"),
          QStringLiteral("  3  el servicio de copias"), QStringLiteral("  5  cualquier otro fallo"),
          // a writable program folder keeps the files beside the program
          QStringLiteral("historial e informes pendientes:  ") + folder.path()}},
        {"version", QStringLiteral("--version"), {QStringLiteral("Quorvane " QUORVANE_VERSION)}},
    };
    for (const OptionCase& option : cases) {
        SCOPED_TRACE(option.name);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With neither variable set there is no display to connect to, so the answer has to come
        // without a window.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(folder.file(QStringLiteral("quorvane")), {option.option});
        // False after 10 seconds or when the program could not be started; the checks below need a
        // process that has ended.
        ASSERT_TRUE(program.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        for (const QString& part : option.expected)
            EXPECT_TRUE(output.contains(part))
                << output.toStdString() << "\nlacks " << part.toStdString();
        // Even a warning printed by a library would fail here.
        EXPECT_EQ(program.readAllStandardError(), QByteArray());
        // Both cases share the folder and this first list, so a file left by --help fails the
        // --version case too.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
        EXPECT_TRUE(daemonsOf(folder).empty());
    }
}

} // namespace
