// A run's progress in sight: a bar on the status page and a running tray, laid over the rest
// look while a run is in progress and taken away at its end.
#include "gui/form_principal.h"
#include "gui/running_mark.h"
#include "stats/stats.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>

namespace {

// Steps of the bar: fine enough that a large run visibly moves.
constexpr int barSteps = 1000;

} // namespace

void TFormPrincipal::buildProgressPanel() {
    PanelProgreso = new QWidget;
    PanelProgreso->setObjectName(QStringLiteral("PanelProgreso"));
    PBProgreso = new QProgressBar;
    PBProgreso->setObjectName(QStringLiteral("PBProgreso"));
    PBProgreso->setTextVisible(false);
    LProgreso = new QLabel;
    LProgreso->setObjectName(QStringLiteral("LProgreso"));
    auto* layout = new QHBoxLayout(PanelProgreso);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(PBProgreso, 1);
    layout->addWidget(LProgreso);
    PanelProgreso->hide();

    trayRestIcon = ImageList1[0];
    trayRunningIcon = withRunningMark(trayRestIcon);
    connect(&program, &Program::runEnded, this, [this] { endProgress(); });
}

void TFormPrincipal::showProgress(const TStats& stats) {
    shownProgress = runProgress(stats);
    if (shownProgress->fraction) {
        PBProgreso->setRange(0, barSteps);
        PBProgreso->setValue(qRound(*shownProgress->fraction * barSteps));
    } else {
        PBProgreso->setRange(0, 0); // a busy bar: no total to measure against yet
    }
    LProgreso->setText(shownProgress->text);
    PanelProgreso->show();
    showTray();
}

void TFormPrincipal::endProgress() {
    // Between runs the tray belongs to its rest look: leave it alone unless a run was shown.
    if (!shownProgress)
        return;
    shownProgress.reset();
    PanelProgreso->hide();
    showTray();
}

void TFormPrincipal::setTrayRest(const QIcon& icon, const QString& toolTip) {
    trayRestIcon = icon;
    trayRunningIcon = withRunningMark(icon);
    trayRestToolTip = toolTip;
    showTray();
}

void TFormPrincipal::showTray() {
    // Set only on change: every change goes out to the desktop's tray, twice a second.
    const QIcon& icon = shownProgress ? trayRunningIcon : trayRestIcon;
    if (TrayIcon1->icon().cacheKey() != icon.cacheKey())
        TrayIcon1->setIcon(icon);
    const QString toolTip = trayToolTip(trayRestToolTip, shownProgress);
    if (TrayIcon1->toolTip() != toolTip)
        TrayIcon1->setToolTip(toolTip);
}
