#pragma once

#include "rc/rclone_rc.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct RcloneDaemonOptions {
    int port = 0; // 0 picks a free loopback port; never the program's own 5572 by chance
    QString configPath;
    RcCredentials credentials{QStringLiteral("u"), QStringLiteral("p")};
    QStringList extraArgs; // appended after rcd's own arguments
    QString program = QStringLiteral("rclone");
};

// A private `rclone rcd` for a test, a benchmark or a tool: started with the credentials in its
// environment (as the program starts it), ready once "rc/noop" answers, stopped when the object
// goes away. Every failure carries the daemon's own output.
class RcloneDaemon {
  public:
    explicit RcloneDaemon(RcloneDaemonOptions options);
    ~RcloneDaemon();
    RcloneDaemon(const RcloneDaemon&) = delete;
    RcloneDaemon& operator=(const RcloneDaemon&) = delete;

    // Starts the daemon and waits (bounded) until "rc/noop" answers "{}"; throws
    // std::runtime_error saying why (with the daemon's output) when it does not.
    void start();
    // Terminates the daemon and waits for its end; does nothing when it is not running.
    void stop();

    int port() const { return options.port; }
    qint64 pid() const;
    TRcloneRC client() const; // a client with the daemon's port and credentials
    QString output() const;   // everything the daemon wrote to stdout and stderr so far

  private:
    [[noreturn]] void fail(const QString& what) const;

    RcloneDaemonOptions options;
    QTemporaryDir outputDir;
    std::unique_ptr<QProcess> process;
};
