#pragma once

// A backup session against the real daemon and a WebDAV account of its own, without a window:
// the daemon started with the account's settings, and runs ticked to their end as their
// owner's clock does.
#include "app/backup_session.h"

#include "backup/copy_marks.h"
#include "backup/run_manifest.h"
#include "devtools/rclone_daemon.h"
#include "e2e/backup_program.h"
#include "platform/system_info.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

class SessionOnAccount {
  protected:
    explicit SessionOnAccount(WebDavServer::Kind kind = WebDavServer::Kind::RcloneServe)
        : account(accountUser, accountPassword, kind) {}

    // The account, its settings and the daemon; call from SetUp.
    void startAccountAndDaemon() {
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(account.start());
        const QString settings = files.filePath(QStringLiteral("Quorvane.conf"));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(accountSettings(account, QStringLiteral("http://127.0.0.1:9/")));
        file.close();
        RcloneDaemonOptions options;
        options.configPath = settings;
        daemon = std::make_unique<RcloneDaemon>(options);
        ASSERT_NO_THROW(daemon->start());
        rclone = daemon->client();
        QObject::connect(&session, &BackupSession::ended,
                         [this](const RunOutcome& outcome) { ended = outcome; });
    }

    // A run's plan as the program makes it, its files beside the settings.
    BackupPlan planFor(const QStringList& folders) const {
        BackupPlan plan;
        plan.folders = folders;
        plan.remoteRoot = QStringLiteral("Quorvane:") + computerName() + u'/';
        plan.computer = computerName();
        plan.marksFile = copyMarksFileIn(files.path() + u'/');
        plan.mendListFile = files.filePath(QStringLiteral("Quorvane.reparar"));
        plan.manifestFile = lastManifestFileIn(files.path() + u'/');
        return plan;
    }

    // Starts a run and ticks it until it has ended (bounded).
    std::optional<RunOutcome> runToEnd(const BackupPlan& plan) {
        ended.reset();
        EXPECT_TRUE(session.start(plan));
        QElapsedTimer clock;
        clock.start();
        while (!ended && clock.elapsed() < 120000) {
            QThread::msleep(100);
            session.tick();
        }
        return ended;
    }

    QTemporaryDir source;
    QTemporaryDir files;
    WebDavServer account;
    std::unique_ptr<RcloneDaemon> daemon;
    TRcloneRC rclone;
    DaemonSession calls{rclone};
    BackupSession session{rclone, calls};
    std::optional<RunOutcome> ended;
};
