#include "form_fixture.h"

#include "devtools/loopback_port.h"

#include <QApplication>
#include <QKeyEvent>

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
