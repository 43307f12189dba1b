#pragma once

#include "backup_program.h"

#include "gui/form_principal.h"
#include "support/program_folder.h"
#include "support/recorded_dialogs.h"
#include "support/webdav_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The window in this process, started as the program starts it (so with its own daemon, the
// real rclone), beside a WebDAV account; every run it announces is kept in `outcomes`.
class WindowOnAccount : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
    }
    void TearDown() override {
        form.reset();
        stopDaemonsOf(folder);
    }

    // A normal start on the settings and folder list written into `folder` so far.
    void startWindow() {
        StartOptions options;
        options.programFolder = folder.path();
        form = std::make_unique<TFormPrincipal>(options);
        QObject::connect(form.get(), &TFormPrincipal::runEnded,
                         [this](const RunOutcome& outcome) { outcomes.push_back(outcome); });
        form->FormCreate();
    }

    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source; // the folders to back up
    TemporaryProgramFolder folder;
    RecordedDialogs dialogs;
    std::unique_ptr<TFormPrincipal> form;
    std::vector<RunOutcome> outcomes;
};
