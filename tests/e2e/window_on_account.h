#pragma once

#include "backup_program.h"

#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "support/program_folder.h"
#include "support/recorded_dialogs.h"
#include "support/webdav_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The window in this process, started as the program starts it (so with its own daemon, the
// real rclone), beside a WebDAV account; every run it announces is kept in `outcomes`.
class WindowOnAccount : public ::testing::Test {
  protected:
    // The window's controls this fixture's tests use most, by their names.
    QPushButton* BBackup() const { return controlNamed<QPushButton>(*form, "BBackup"); }
    QListWidget* LVTrabajos() const { return controlNamed<QListWidget>(*form, "LVTrabajos"); }

    void SetUp() override {
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
    }
    void TearDown() override {
        form.reset();
        program.reset();
        stopDaemonsOf(folder);
    }

    // Closes the window, then kills the daemons it started by their ids, with no orderly stop,
    // and waits until they are gone.
    void closeAndKillDaemons() {
        form.reset();
        program.reset();
        for (const int pid : daemonsOf(folder))
            ::kill(pid, SIGKILL);
        waitUntil([&] { return daemonsOf(folder).empty(); }, 5000);
    }

    // A normal start on the settings and folder list written into `folder` so far; `clock`, when
    // given, is the window's time now.
    void startWindow(std::function<QDateTime()> clock = {}) {
        StartOptions options;
        options.programFolder = folder.path();
        options.clock = std::move(clock);
        form.reset(); // a window made before shows the program it was made for
        program = std::make_unique<Program>(options);
        form = std::make_unique<TFormPrincipal>(*program);
        QObject::connect(program.get(), &Program::runEnded,
                         [this](const RunOutcome& outcome) { outcomes.push_back(outcome); });
        form->FormCreate();
    }

    // Ticks until a run has ended (or `limitMs` passed); the outcome it announced.
    std::optional<RunOutcome> tickToEnd(int limitMs = 120000) {
        const std::size_t before = outcomes.size();
        QElapsedTimer clock;
        clock.start();
        while (outcomes.size() == before && clock.elapsed() < limitMs) {
            form->Timer1Timer();
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
        if (outcomes.size() == before)
            return std::nullopt;
        return outcomes.back();
    }

    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source; // the folders to back up
    TemporaryProgramFolder folder;
    RecordedDialogs dialogs;
    std::unique_ptr<Program> program;
    std::unique_ptr<TFormPrincipal> form;
    std::vector<RunOutcome> outcomes;
};
