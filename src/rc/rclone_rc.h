#pragma once

#include "common/errors.h"
#include "platform/process_table.h"

#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <functional>

// rclone's own remote-control port, where the daemon listens unless told otherwise.
constexpr int defaultDaemonPort = 5572;

// The daemon cannot be reached: "Socket Error # <n>\r\n<text>".
class SocketError : public AppError {
  public:
    SocketError(int code, const QString& text);
    int code;
};

// The connection's other end is not the daemon the client was given (it has gone and someone
// else took its port): nothing of the call was sent. To the caller it is a lost daemon.
class UnprovenDaemonError : public SocketError {
  public:
    explicit UnprovenDaemonError(int port);
};

// The reply status is not 2xx; the message is the status line as received.
class ProtocolError : public AppError {
  public:
    ProtocolError(int status, const QString& statusLine, const QString& body)
        : AppError(statusLine), status(status), body(body) {}
    int status;
    QString body;
};

// The daemon closed the connection before a complete reply.
class ConnectionClosedError : public AppError {
  public:
    ConnectionClosedError() : AppError(QStringLiteral("Connection Closed Gracefully.")) {}
};

// How long one call may take, from the connect to the end of the reply. The calls that go on
// to the account (the password, the folder listing of the connection test) wait longer.
struct RcTimeLimits {
    std::chrono::milliseconds daemon{10000};
    std::chrono::milliseconds account{60000};
};

struct RcCredentials {
    QString user;
    QString password;
};

// The daemon's remote-control client: one HTTP/1.0 POST per call on a fresh connection.
class TRcloneRC {
  public:
    TRcloneRC() = default;
    explicit TRcloneRC(int puerto) : _puerto(puerto) {}

    void setCredentials(const RcCredentials& credentials) { _credentials = credentials; }
    int port() const { return _puerto; }
    const RcCredentials& credentials() const { return _credentials; }
    void setPort(int puerto) { _puerto = puerto; }
    // The daemon's process: from then on every call is written only once the connection is
    // proven accepted by a socket of our user that this process holds. 0: no proof (a client
    // of a test's own fake daemon).
    void setDaemonProcess(ProcessId daemon) { _daemon = daemon; }
    ProcessId daemonProcess() const { return _daemon; }
    void setTimeLimits(const RcTimeLimits& limits) { _limits = limits; }
    const RcTimeLimits& timeLimits() const { return _limits; }

    // Performs one call and returns the reply body; every backslash of the request becomes a
    // slash first. Throws SocketError (also when the call outlasts its time limit),
    // ProtocolError or ConnectionClosedError.
    QString rc(const QString& AMethod, const QString& ARequest) const;
    // The same call with the request sent exactly as given (the password call).
    QString rcVerbatim(const QString& AMethod, const QString& ARequest) const;
    // The call with its own time limit (the wait for a starting daemon keeps to its bound).
    QString rcWithin(std::chrono::milliseconds limit, const QString& AMethod,
                     const QString& ARequest) const;

    // The call with the request sent exactly as given and the reply's body handed to `take` as
    // it arrives, piece by piece, until its end or until `take` returns false (a command's
    // output, streamed). The account's time limit runs again from each piece, so a long
    // stream is held to it only while nothing comes. A reply that is not 2xx throws
    // ProtocolError with the start of its body.
    void rcStream(const QString& AMethod, const QString& ARequest,
                  const std::function<bool(QByteArrayView)>& take) const;

    // The time limit of one call of this method.
    std::chrono::milliseconds limitFor(const QString& method) const;

  private:
    QString call(const QString& method, const QByteArray& body,
                 std::chrono::milliseconds limit) const;

    int _puerto = defaultDaemonPort;
    ProcessId _daemon = 0;
    RcCredentials _credentials;
    RcTimeLimits _limits;
};
