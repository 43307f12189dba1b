#include "form_fixture.h"

#include "devtools/loopback_port.h"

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
