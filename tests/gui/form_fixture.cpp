#include "form_fixture.h"

#include "devtools/loopback_port.h"

void FormTest::openForm() {
    options.programFolder = folder.path();
    options.clock = clock;
    // A daemon of this window's own on a free port: never one that another test runs.
    options.daemonPort = freeLoopbackPort();
    // A window opened before goes first: it shows the program it was made for.
    form.reset();
    program = std::make_unique<Program>(options);
    form = std::make_unique<TFormPrincipal>(*program);
    form->FormCreate();
}

void FormTest::TearDown() {
    form.reset();
    program.reset();
    stopDaemonsOf(folder);
}
