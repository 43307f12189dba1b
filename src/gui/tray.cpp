// The tray icon as Linux desktops have it: a click opens the window, and a tray that appears
// after the start (a panel that starts late at login) still gets the icon.
#include "gui/form_principal.h"

#include <QSystemTrayIcon>
#include <QTimer>

void TFormPrincipal::connectTrayHandlers() {
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { TrayIcon1Activated(reason); });
    connect(TimerBandeja, &QTimer::timeout, this, [this] { TimerBandejaTimer(); });
    if (!trayAvailable && program.startOptions().trayAppeared)
        TimerBandeja->start();
}

void TFormPrincipal::TrayIcon1Activated(int reason) {
    // The context menu has its own reason; a click or double click opens the window.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        Mostrar1Click();
}

void TFormPrincipal::TimerBandejaTimer() {
    if (program.ended() || !program.startOptions().trayAppeared())
        return;
    TimerBandeja->stop();
    trayAvailable = true;
    TrayIcon1->show();
}
