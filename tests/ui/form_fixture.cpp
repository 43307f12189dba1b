#include "form_fixture.h"

#include "devtools/loopback_port.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// The application object every widget needs: made before the first test and ended before the
// test program exits, while Qt's own globals still exist (ending it among the exit handlers
// crashes in Qt's input device registry).
class ApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { application = std::make_unique<QApplication>(argc, argv); }
    void TearDown() override { application.reset(); }

  private:
    int argc = 1;
    char name[9] = "ui_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

[[maybe_unused]] ::testing::Environment* const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void typeText(QWidget& widget, const QString& text) {
    for (const QChar character : text) {
        // For ASCII, a key's code is its upper-case character.
        QKeyEvent press(QEvent::KeyPress, character.toUpper().unicode(), Qt::NoModifier,
                        QString(character));
        QApplication::sendEvent(&widget, &press);
    }
}

void pressKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

void FormTest::openForm() {
    options.programFolder = folder.path();
    options.clock = clock;
    form = std::make_unique<TFormPrincipal>(options);
    // The start sequence's steps up to the filling; the daemon steps are left out.
    form->ruta = options.programFolder;
    form->configuracion.ruta = form->ruta;
    form->configuracion.cargarConfiguracion();
    form->fillSettingsControls();
    // No daemon here: its calls ("Guardar" gives it the bandwidth) go to a port nothing
    // listens on, never to a daemon that another test runs on the default port.
    form->rclone.setPort(freeLoopbackPort());
}
