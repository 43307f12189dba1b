// The update check at start waits for the update site off the window's thread: the tray's
// "Mostrar" shows the window while the site says nothing, and the check's error comes afterwards.
#include "form_fixture.h"

#include "support/silent_listener.h"

#include <QAction>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <memory>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class UpdateCheckAtStart : public FormTest {
  protected:
    void SetUp() override {
        folder.writeFile(QStringLiteral("Quorvane.conf"), "[Quorvane]\nactautomaticas=1\n");
        folder.writeFile(QStringLiteral("version.ini"),
                         "[Quorvane]\nversion=1.0.0\nservidoractualizaciones=" +
                             site->url(QString()).toUtf8() + "\n");
    }
    // The errors about the update site (a tick may report on the daemon too).
    std::vector<std::string> siteErrors() const {
        std::vector<std::string> found;
        for (const QString& error : dialogs.errors)
            if (error.contains(QStringLiteral("/cloud/version.txt")))
                found.push_back(error.toStdString());
        return found;
    }

    std::unique_ptr<SilentListener> site = std::make_unique<SilentListener>();
};

TEST_F(UpdateCheckAtStart, TheTraysMostrarShowsTheWindowWhileTheSiteSaysNothing) {
    options.trayAvailable = true; // the window starts hidden
    openForm();
    ASSERT_FALSE(form->isVisible());
    QTimer::singleShot(0, form.get(), [this] { control<QAction>("Mostrar1").trigger(); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isVisible(); }, 5000));
    EXPECT_TRUE(siteErrors().empty()) << "the check had ended before the window showed";

    // The site goes away: the check ends, and its error is shown by the window.
    site.reset();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !siteErrors().empty(); }, 30000));
    EXPECT_THAT(siteErrors(), ElementsAre(HasSubstr("http://127.0.0.1:")));
}

} // namespace
