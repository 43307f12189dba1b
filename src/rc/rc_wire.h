#pragma once

// What every call to the daemon does on the wire, shared by the client's two ways of reading a
// reply (whole, or streamed piece by piece).
#include "rc/rclone_rc.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QByteArray>
#include <chrono>
#include <functional>

// The largest reply read whole: the daemon's replies are a few kilobytes (a long job list or
// folder listing a few hundred); anything past this is not our daemon talking.
inline constexpr std::uint64_t replyLimit = 8 * 1024 * 1024;

// The POST of `method` with `body` to the client's daemon, with its login.
boost::beast::http::request<boost::beast::http::string_body>
callRequest(const TRcloneRC& client, const QString& method, const QByteArray& body);

// How far a call got, and what went wrong.
struct CallState {
    boost::system::error_code error;
    bool connected = false;
    bool proven = true;
};

// Connects to the client's daemon and, once the other end is proven its process (when the
// client knows it), writes `request` and calls `written`. Nothing is written, the login
// included, before that proof.
void connectAndWrite(boost::beast::tcp_stream& stream, const TRcloneRC& client,
                     boost::beast::http::request<boost::beast::http::string_body>& request,
                     std::chrono::steady_clock::time_point deadline, CallState& state,
                     std::function<void()> written);

// Throws what a call that failed says: SocketError for a time limit, a refused connection or
// an unproven daemon, ConnectionClosedError for a reply cut short, AppError for a reply too
// large or no HTTP. Nothing when the reply was read whole (`replyDone`) without error.
void throwIfFailed(const CallState& state, std::chrono::milliseconds limit, int port,
                   bool replyDone);

// The body in the charset that the reply names; UTF-8 when it names none or an unknown one.
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType);

// "HTTP/1.1 500 Internal Server Error", as received.
QString statusLine(const boost::beast::http::response_header<>& header);
