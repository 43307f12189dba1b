// The tray icon on a Linux desktop: a click opens the window; without a tray "Ocultar" keeps
// the window reachable; a tray that appears later gets the icon.
#include "form_fixture.h"

#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Drives the tray icon, the "Ocultar" button and the tray watch timer, and checks whether the
// window is shown, hidden or minimized. The options decide the start: trayAvailable gives a tray
// at once, while trayAppeared alone makes the timer poll for one. They must be set before
// openForm(), and the accessors look the controls up on each call, so they follow a reopened
// window.
class TrayTest : public FormTest {
  protected:
    QSystemTrayIcon& tray() const { return control<QSystemTrayIcon>("TrayIcon1"); }
    QTimer& watch() const { return control<QTimer>("TimerBandeja"); }
};

struct ActivationCase {
    const char* name;
    QSystemTrayIcon::ActivationReason reason;
    bool shows;
};

TEST_F(TrayTest, AClickOrDoubleClickOnTheIconShowsTheWindow) {
    const ActivationCase cases[] = {
        {"click", QSystemTrayIcon::Trigger, true},
        {"double click", QSystemTrayIcon::DoubleClick, true},
        {"menu", QSystemTrayIcon::Context, false},
        {"middle click", QSystemTrayIcon::MiddleClick, false},
    };
    options.trayAvailable = true; // a start with a tray stays hidden until the icon is used
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopened for each case, so a window shown by an earlier activation cannot pass for this
        // one.
        openForm();
        ASSERT_FALSE(form->isVisible());
        Q_EMIT tray().activated(c.reason);
        EXPECT_EQ(form->isVisible(), c.shows);
    }
}

TEST_F(TrayTest, WithoutATrayOcultarMinimizes) {
    openForm();
    form->show();
    control<QPushButton>("BOcultar").click();
    // Qt still counts a minimized window as visible, so both checks are needed to tell minimizing
    // from hiding.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
}

TEST_F(TrayTest, WithATrayOcultarHides) {
    options.trayAvailable = true;
    openForm();
    form->show();
    control<QPushButton>("BOcultar").click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TrayTest, ATrayThatAppearsLaterGetsTheIconAndTheWindowMayHide) {
    bool trayThere = false;
    options.trayAppeared = [&trayThere] { return trayThere; };
    openForm();
    form->show();
    ASSERT_TRUE(watch().isActive());
    EXPECT_FALSE(tray().isVisible());

    // Called directly, so the test does not wait for the interval. A tick that finds no tray
    // leaves the icon hidden and the timer running.
    form->TimerBandejaTimer();
    EXPECT_FALSE(tray().isVisible());
    EXPECT_TRUE(watch().isActive());

    trayThere = true;
    form->TimerBandejaTimer();
    EXPECT_TRUE(tray().isVisible());
    EXPECT_FALSE(watch().isActive());
    control<QPushButton>("BOcultar").click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TrayTest, NoWatchWhenTheTrayIsThereOrNobodyAsks) {
    openForm();
    EXPECT_FALSE(watch().isActive()) << "an unattended start has nothing to watch for";
    // A tray present from the start leaves nothing to wait for, even with trayAppeared set.
    options.trayAvailable = true;
    options.trayAppeared = [] { return true; };
    openForm();
    EXPECT_FALSE(watch().isActive());
}

} // namespace
