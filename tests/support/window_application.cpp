// The application object every window needs, for each test program that shows windows (built
// into those programs only). It is made before the first test and ended after the last, while
// Qt's own globals still exist: ending it among the exit handlers crashes in Qt's input device
// registry. Closing a window must not end it: the next test makes a new window.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class WindowApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        application = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { application.reset(); }

  private:
    int argc = 1;
    char name[13] = "window_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

[[maybe_unused]] ::testing::Environment* const windowApplication =
    ::testing::AddGlobalTestEnvironment(new WindowApplication);

} // namespace
