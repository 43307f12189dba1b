#pragma once

#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "support/program_folder.h"
#include "support/recorded_dialogs.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

// A program with its main window on a temporary program folder, started as a normal start
// starts it, with a daemon of its own on a free port; the daemon is stopped after the test.
class FormTest : public ::testing::Test {
  protected:
    // Builds the window on the files written into `folder` so far and runs its start.
    void openForm();
    void TearDown() override;

    // The control named `name` on the window; throws (failing the test) when there is none.
    template <typename Control> Control& control(const char* name) const {
        return *controlNamed<Control>(*form, name);
    }

    TemporaryProgramFolder folder;
    RecordedDialogs dialogs;
    // The start's surroundings; openForm fills in the program folder. No tray unless a test
    // says otherwise.
    StartOptions options = withoutTray();
    std::function<QDateTime()> clock; // the program's clock; empty: the system's
    std::unique_ptr<Program> program;
    std::unique_ptr<TFormPrincipal> form;

  private:
    static StartOptions withoutTray() {
        StartOptions result;
        result.trayAvailable = false;
        return result;
    }
};
