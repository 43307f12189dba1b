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
    // A daemon of this window's own on a free port: never one that another test runs.
    options.daemonPort = freeLoopbackPort();
    form = std::make_unique<TFormPrincipal>(options);
    form->FormCreate();
}

void FormTest::TearDown() {
    form.reset();
    stopDaemonsOf(folder);
}
