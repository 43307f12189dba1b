#pragma once

#include "common/errors.h"

#include <QString>

// The daemon cannot be reached: "Socket Error # <n>\r\n<text>".
class SocketError : public AppError {
  public:
    SocketError(int code, const QString& text);
    int code;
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

    // Performs one call and returns the reply body; every backslash of the request becomes a
    // slash first. Throws SocketError, ProtocolError or ConnectionClosedError.
    QString rc(const QString& AMethod, const QString& ARequest) const;
    // The same call with the request sent exactly as given (the password call).
    QString rcVerbatim(const QString& AMethod, const QString& ARequest) const;

  private:
    QString call(const QString& method, const QByteArray& body) const;

    int _puerto = 5572;
    RcCredentials _credentials;
};
