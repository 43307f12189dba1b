// The run's progress on the status page and in the tray, shown at each tick of a run and taken
// away when the run ends.
#include "form_fixture.h"

#include "gui/history_page.h"
#include "gui/running_mark.h"
#include "stats/stats.h"

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>

namespace {

TStats copying(std::int64_t bytes, std::int64_t totalBytes, std::optional<double> eta) {
    TStats stats;
    stats.bytes = bytes;
    stats.totalBytes = totalBytes;
    stats.eta = eta;
    return stats;
}

class RunProgressShown : public FormTest {
  protected:
    void SetUp() override {
        openForm();
        // The progress layer alone: the history's rest look after a run is tested on its own.
        QObject::disconnect(program.get(), &Program::runEnded, form->findChild<RunHistoryUi*>(),
                            nullptr);
    }

    QWidget& panel() const { return control<QWidget>("PanelProgreso"); }
    QProgressBar& bar() const { return control<QProgressBar>("PBProgreso"); }
    QString text() const { return control<QLabel>("LProgreso").text(); }
    QSystemTrayIcon& tray() const { return *controlNamed<QSystemTrayIcon>(*form, "TrayIcon1"); }

    // Whether the panel would be on screen with the status page (the window itself is hidden).
    bool panelShown() const {
        return panel().isVisibleTo(controlNamed<QWidget>(*form, "TSEstado"));
    }
};

TEST_F(RunProgressShown, BarAndTextFollowTheBytesOfTheRun) {
    form->showProgress(copying(66060288, 157286406, 190));
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(bar().minimum(), 0);
    EXPECT_EQ(bar().maximum(), 1000);
    EXPECT_EQ(bar().value(), 420); // 66060288 / 157286406 = 0.41999...
    EXPECT_EQ(text(), QStringLiteral("41 %, quedan 00:03:10"));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Copiando: 41 %, quedan 00:03:10"));

    form->showProgress(copying(157286406, 157286406, 0));
    EXPECT_EQ(bar().value(), 1000);
    EXPECT_EQ(text(), QStringLiteral("100 %, quedan 00:00:00"));
}

TEST_F(RunProgressShown, UnknownTotalsShowABusyBarAndNoPercentage) {
    TStats checking;
    checking.checks = 3;
    checking.totalChecks = 10;
    form->showProgress(checking);
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(bar().maximum(), 0) << "a busy bar has no maximum";
    EXPECT_EQ(text(), QStringLiteral("Comprobando 3 de 10 archivos"));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Comprobando 3 de 10 archivos"));

    form->showProgress(TStats{});
    EXPECT_EQ(bar().maximum(), 0);
    EXPECT_EQ(text(), QStringLiteral("Copiando"));
    EXPECT_FALSE(text().contains(u'%'));
}

TEST_F(RunProgressShown, TheTrayCarriesARunningMarkUntilTheRunEnds) {
    const QImage rest = tray().icon().pixmap(16, 16).toImage();
    form->showProgress(copying(10, 100, 5));
    const QImage running = tray().icon().pixmap(16, 16).toImage();
    EXPECT_NE(running, rest);
    // The mark sits in the lower right corner; the upper left keeps the picture at rest.
    EXPECT_NE(running.pixelColor(12, 12), rest.pixelColor(12, 12));
    EXPECT_EQ(running.pixelColor(3, 8), rest.pixelColor(3, 8));

    Q_EMIT program->runEnded(RunOutcome{});
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Quorvane"));
    EXPECT_EQ(tray().icon().pixmap(16, 16).toImage(), rest);
}

TEST_F(RunProgressShown, TheRunIsLaidOverTheRestLookAndLeavesIt) {
    const QIcon warning = form->ImageList1[1];
    form->setTrayRest(warning, QStringLiteral("Última copia: hoy 03:00, con errores"));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Última copia: hoy 03:00, con errores"));

    form->showProgress(copying(50, 100, 5));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Copiando: 50 %, quedan 00:00:05"));
    EXPECT_EQ(tray().icon().pixmap(16, 16).toImage(),
              withRunningMark(warning).pixmap(16, 16).toImage());

    // A rest look that changes during the run comes back once the run ends.
    form->setTrayRest(form->ImageList1[0], QStringLiteral("Última copia: ahora"));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Copiando: 50 %, quedan 00:00:05"));
    Q_EMIT program->runEnded(RunOutcome{});
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Última copia: ahora"));
    EXPECT_EQ(tray().icon().cacheKey(), form->ImageList1[0].cacheKey());
}

} // namespace
