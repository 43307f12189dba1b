#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A WebDAV account for a test: the real `rclone serve webdav` on a free loopback port,
// serving a temporary folder to one user with basic authentication. It runs from a copy of
// rclone named "webdav-server", so the program's stopping of every process named "rclone"
// leaves it alone. Stopped when the object goes away; failures carry the server's output.
class WebDavServer {
  public:
    WebDavServer(QString user, QString password);
    ~WebDavServer();
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    // Starts the server and waits (bounded) until it serves the account's root.
    ::testing::AssertionResult start();
    // Terminates the server and waits for its end; does nothing when it is not running.
    void stop();

    QString root() const; // the folder served as the account's top level, with a trailing "/"
    int port() const { return serverPort; }
    QString url() const; // "http://127.0.0.1:<port>/"
    QString output() const;

  private:
    ::testing::AssertionResult failure(const QString& what) const;

    QString user;
    QString password;
    int serverPort;
    QTemporaryDir rootDir;
    QTemporaryDir outputDir;
    std::unique_ptr<QProcess> process;
};
