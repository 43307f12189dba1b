#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A WebDAV account for a test on a free loopback port, serving a temporary folder to one user
// with basic authentication: the real `rclone serve webdav` (run from a copy of rclone named
// "webdav-server", so the program's stopping of every process named "rclone" leaves it alone),
// or lighttpd's WebDAV module, which keeps no modification time at all. Stopped when the object
// goes away; failures carry the server's output.
class WebDavServer {
  public:
    enum class Kind { RcloneServe, Lighttpd };
    WebDavServer(QString user, QString password, Kind kind = Kind::RcloneServe);
    ~WebDavServer();
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    // Starts the server and waits (bounded) until it serves the account's root; a read-only
    // one refuses every write.
    ::testing::AssertionResult start(bool readOnly = false);
    // Terminates the server and waits for its end; does nothing when it is not running.
    void stop();

    QString root() const; // the folder served as the account's top level, with a trailing "/"
    int port() const { return serverPort; }
    QString url() const; // "http://127.0.0.1:<port>/"
    QString output() const;

  private:
    ::testing::AssertionResult failure(const QString& what) const;
    QStringList rcloneArguments(bool readOnly) const;
    QStringList lighttpdArguments(bool readOnly) const;

    QString user;
    QString password;
    Kind kind;
    int serverPort;
    QTemporaryDir rootDir;
    QTemporaryDir outputDir;
    std::unique_ptr<QProcess> process;
};
