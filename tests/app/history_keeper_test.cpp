// The history as the program keeps it: damaged lines moved out of the file are said once.
#include "app/history_keeper.h"

#include "config/configuracion.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a history file with damaged lines in it, then records new runs through HistoryKeeper to
// see that the first record reports the damage and the readable runs survive.
RunOutcome runAt(int hour) {
    RunOutcome run;
    run.started = QDateTime(QDate(2026, 12, 10), QTime(hour, 0));
    run.ended = run.started.addSecs(30);
    run.jobs = 1;
    run.reportDelivered = true;
    return run;
}

TEST(HistoryKeeper, DamagedLinesAreSaidInOneMessageWhenTheyAreMovedAside) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TConfiguracion settings;
    settings.ruta = dir.path() + u'/';
    const QString path = settings.historyPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds the good run of 08:00, the word "roto", and the 09:00 line cut to 25 bytes.
    // The cut loses that line's own ending, so one is added back.
    file.write(historyLine(runAt(8)) + "roto\n" + historyLine(runAt(9)).left(25) + '\n');
    file.close();

    HistoryKeeper history(settings, {});
    EXPECT_EQ(history.record(runAt(10)),
              QStringLiteral("El historial %1 tenía 2 líneas dañadas: se han apartado, tal como "
                             "estaban, en %1.danado.")
                  .arg(path));
    // The 08:00 run and the one just recorded; the cut 09:00 run is not counted.
    EXPECT_EQ(history.runs().size(), 2u);
    EXPECT_EQ(history.skippedLines(), 0);
    EXPECT_TRUE(history.record(runAt(11)).isNull()) << "nothing more to say";
    EXPECT_EQ(history.runs().size(), 3u);
}

} // namespace
