// "/Backup" as the scheduler starts it, with no display, the real daemon, a WebDAV account and
// a notification endpoint on loopback: the folders arrive byte for byte without the excluded
// file, one report goes out, and the program ends by itself with no daemon left running.
#include "backup_program.h"

#include "backup/run_history.h"
#include "stats/number_format.h"
#include "support/http_test_server.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Generous for a loaded machine; the run itself takes a few seconds.
constexpr int runLimitMs = 120000;

using Field = std::pair<QString, QString>;

class UnattendedBackup : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing build is
        // reported once and not as a string of later errors.
        ASSERT_TRUE(program.installed()) << "the built program is missing: " QUORVANE_BUILD_DIR;
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
    }

    // Writes the files under `folder` and returns how many bytes they hold.
    qint64 writeTree(const QString& folder, const std::map<QString, QByteArray>& files) {
        // Uses EXPECT and not ASSERT because a function that returns a value cannot contain a
        // fatal assertion. The sum lets the caller compare the run's byte count with the data
        // written.
        qint64 bytes = 0;
        for (const auto& [name, content] : files) {
            EXPECT_TRUE(writeTreeFile(folder + u'/' + name, content)) << name.toStdString();
            bytes += content.size();
        }
        return bytes;
    }

    // Members are destroyed in reverse order, so program goes before the source folder and the
    // account it works with.
    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source;
    BackupProgram program;
};

TEST_F(UnattendedBackup, FoldersArriveByteForByteAndOneReportIsPosted) {
    // Blanks, "&", "+" and accented letters have to survive URL and form encoding. A "+" left
    // unescaped in a form would be read as a blank.
    const QString tree = source.filePath(QStringLiteral("Año & B+C"));
    const QString photos = source.filePath(QStringLiteral("Fotos é+ñ"));
    // 150000 + 1048579 + 300000 = 1498579 bytes in three files.
    const qint64 copiedBytes =
        writeTree(tree, {{QStringLiteral("informe final.txt"), randomBytes(150 * 1000)},
                         {QStringLiteral("sub carpeta/ñandú+1 & 2.bin"), randomBytes(1048579)}}) +
        writeTree(photos, {{QStringLiteral("playa 2020.jpg"), randomBytes(300 * 1000)}});
    // Written apart from writeTree so that its 4096 bytes stay out of copiedBytes.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/x.iso"), randomBytes(4096)));

    // Accepts each post at once, so there is no reason to retry and a second request would be a
    // duplicate report.
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });
    program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                             accountSettings(account, endpoint.url(notificationPath)));
    program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({tree, photos}));

    // Both the settings and the folder list have to be in place before this, since nobody can
    // supply them later.
    program.start();
    ASSERT_TRUE(program.waitForEnd(runLimitMs))
        << "the program did not end by itself; its messages:\n"
        << program.messages().toStdString();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
    // Polled for up to 5 s because the daemon may take a moment to disappear after the program has
    // ended.
    EXPECT_TRUE(waitUntil([&] { return daemonsOf(program.folder).empty(); }, 5000))
        << "the close must stop the idle daemon";

    auto expectedTree = treeDigest(tree);
    // Besides dropping the file from the expected side, the count of 1 proves that it was in the
    // source; otherwise the comparison would pass with nothing to exclude. Comparing whole digests
    // also catches files that should not have arrived.
    ASSERT_EQ(expectedTree.erase("x.iso"), 1u);
    EXPECT_EQ(treeDigest(backedUpFolder(account, tree)), expectedTree)
        << account.output().toStdString();
    EXPECT_EQ(treeDigest(backedUpFolder(account, photos)), treeDigest(photos));

    // The weekly task's run is in the history the tray program shows.
    const RunHistory history =
        parseRunHistory(program.folder.read(QStringLiteral("Historial.jsonl")));
    // Has to be fatal, because the lines below index runs[0].
    ASSERT_EQ(history.runs.size(), 1u) << program.messages().toStdString();
    EXPECT_EQ(history.skippedLines, 0);
    EXPECT_EQ(history.runs[0].trigger, RunTrigger::Scheduled);
    // Jobs are counted per folder, not per file: two folders, though three files are copied.
    EXPECT_EQ(history.runs[0].jobs, 2);
    EXPECT_EQ(history.runs[0].bytes, copiedBytes);
    EXPECT_TRUE(history.runs[0].good()) << history.runs[0].report.toStdString();

    const auto posts = endpoint.requests();
    ASSERT_EQ(posts.size(), 1u) << program.messages().toStdString();
    EXPECT_EQ(posts.front().method, "POST");
    EXPECT_EQ(posts.front().target, notificationPath.toUtf8());
    EXPECT_EQ(posts.front().header("Content-Type"), "application/x-www-form-urlencoded");
    const auto fields = decodeForm(posts.front().body);
    // Fatal for the same reason as above: fields[0] to fields[2] are read next. Their order in the
    // body is checked too.
    ASSERT_EQ(fields.size(), 3u) << posts.front().body.constData();
    EXPECT_EQ(fields[0],
              Field(QStringLiteral("subject"), QStringLiteral("Actividad Quorvane cuenta U")));
    EXPECT_EQ(fields[1].first, QStringLiteral("message"));
    EXPECT_EQ(fields[2], Field(QStringLiteral("Body"), QStringLiteral("1")));

    const QString& message = fields[1].second;
    EXPECT_TRUE(message.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(history.runs[0].report, message) << "the history keeps the report as sent";
    const QString jobStart = QStringLiteral("Inicio: \\S+ Fin: \\S+");
    const QString jobEnd = QStringLiteral("Duracion: \\d\\d:\\d\\d:\\d\\d Error:  Salida: ");
    // One regular expression per report line. Paths and other fixed text that may hold special
    // characters are escaped, since the "+" in "B+C" would otherwise mean "one or more B". Times
    // and speed vary between runs, so only their shape is given.
    const QStringList expectedLines = {
        QStringLiteral("Numero de trabajos: 2"),
        QStringLiteral("1\\.- Haciendo sync/copy de ") + QRegularExpression::escape(tree),
        jobStart,
        jobEnd,
        // The default exclusion left x.iso out: the person reading the report is told.
        QRegularExpression::escape(QStringLiteral("Excluidos por el patrón «*.{iso,exe}»: 1 "
                                                  "archivo de ") +
                                   tree),
        QStringLiteral("2\\.- Haciendo sync/copy de ") + QRegularExpression::escape(photos),
        jobStart,
        jobEnd,
        QStringLiteral("Estadisticas de transferencia:"),
        QStringLiteral("Bytes: ") + QRegularExpression::escape(formatBytes(copiedBytes)) +
            QStringLiteral(" Velocidad: .+ Transcurrido: \\d\\d:\\d\\d:\\d\\d Trabajos: 2"),
        QStringLiteral("Transferidos: 3 Chequeados: \\d+ Borrados: 0"),
        QStringLiteral("Errores: 0 Recuperados: No Fatales: No"),
    };
    const QStringList lines = reportLines(message);
    // The counts must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(lines.size(), expectedLines.size()) << message.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Anchored so that the whole line has to match; otherwise "Numero de trabajos: 2" would
        // also accept a line ending in 20.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(expectedLines[i]));
        EXPECT_TRUE(pattern.match(lines[i]).hasMatch())
            << "line " << i << ": " << lines[i].toStdString() << "\nexpected "
            << expectedLines[i].toStdString();
    }
}

} // namespace
