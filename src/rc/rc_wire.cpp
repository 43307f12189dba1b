/*
 * Builds the request, connects, checks who answers, writes, and afterwards turns the recorded
 * outcome into an exception. The asynchronous steps do not throw for network errors: they note in
 * CallState how far they got, and simply start no further step after a failure. The caller runs
 * the io_context until nothing is pending and then calls throwIfFailed, which reads that state.
 * The remaining functions decode the reply's body and status line.
 */
#include "rc/rc_wire.h"

#include "platform/socket_owner.h"

#include <QList>
#include <QStringDecoder>

#include <boost/asio/ip/tcp.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// The message of a socket error names the error number and its text; a refused connection
// keeps the number and text that users of the program know from its first platform.
SocketError socketError(const boost::system::error_code& error) {
    if (error == asio::error::connection_refused)
        return SocketError(10061, QStringLiteral("Connection refused."));
    QString text = QString::fromStdString(error.message());
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return SocketError(error.value(), text);
}

[[noreturn]] void throwCallError(const boost::system::error_code& error) {
    // No error at all also lands here: the caller found the reply unfinished although no step had
    // failed. These cases and the size limit must be tested before the category check below,
    // because end_of_stream, partial_message and body_limit belong to the same HTTP category and
    // would be reported as an invalid reply.
    if (!error || error == http::error::end_of_stream || error == http::error::partial_message ||
        error == asio::error::eof || error == asio::error::connection_reset)
        throw ConnectionClosedError();
    if (error == http::error::body_limit)
        throw AppError(QStringLiteral("La respuesta del servicio pasa de %1 MB")
                           .arg(replyLimit / (1024 * 1024)));
    if (error.category() == http::make_error_code(http::error::bad_version).category())
        throw AppError(QStringLiteral("Respuesta HTTP no válida del servicio: %1")
                           .arg(QString::fromStdString(error.message())));
    throw socketError(error);
}

// Parameter names match in any case, and quotes around the value are dropped: `text/plain;
// Charset="utf-8"` gives utf-8. Without a charset the result is empty.
QByteArray charsetOf(const QByteArray& contentType) {
    for (QByteArray parameter : contentType.split(';')) {
        parameter = parameter.trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            QByteArray name = parameter.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

} // namespace

http::request<http::string_body> callRequest(const TRcloneRC& client, const QString& method,
                                             const QByteArray& body) {
    const QString host = QStringLiteral("127.0.0.1:%1").arg(client.port());
    const RcCredentials& credentials = client.credentials();
    // Basic authentication: user and password joined by a colon, as UTF-8, then Base64.
    const QByteArray authorization =
        (credentials.user + QLatin1Char(':') + credentials.password).toUtf8().toBase64();

    // The header lines go out in exactly this order; Beast writes fields as they were set.
    http::request<http::string_body> request{http::verb::post, ("/" + method).toStdString(), 10};
    request.set(http::field::connection, "keep-alive");
    request.set(http::field::content_encoding, "utf-8");
    request.set(http::field::content_type, "application/json");
    // The length is set by hand and counts UTF-8 bytes, not characters, so it must be taken from
    // the same `body` that is assigned below.
    request.set(http::field::content_length, std::to_string(body.size()));
    request.set(http::field::host, host.toStdString());
    request.set(http::field::accept, "application/json");
    // Asks for an uncompressed reply, since decodeBody undoes only the charset.
    request.set(http::field::accept_encoding, "identity");
    request.set(http::field::user_agent, "Mozilla/3.0 (compatible; Indy Library)");
    request.set(http::field::authorization, "Basic " + authorization.toStdString());
    request.body() = body.toStdString();
    return request;
}

// This only starts the work; the handlers run later, in the caller's io_context. `stream`,
// `client`, `request` and `state` are held by reference and must outlive that run, while `written`
// is moved into the handler.
void connectAndWrite(beast::tcp_stream& stream, const TRcloneRC& client,
                     http::request<http::string_body>& request,
                     std::chrono::steady_clock::time_point deadline, CallState& state,
                     std::function<void()> written) {
    const int port = client.port();
    // No handler is queued, so the caller's run ends at once and throwIfFailed, seeing `connected`
    // still false, reports a refused connection.
    if (port <= 0) { // no daemon yet: nothing is sent anywhere
        state.error = asio::error::connection_refused;
        return;
    }
    const asio::ip::tcp::endpoint daemon{asio::ip::make_address_v4("127.0.0.1"),
                                         static_cast<unsigned short>(port)};
    stream.async_connect(
        daemon, [&stream, &client, &request, &state, port, deadline,
                 written = std::move(written)](const boost::system::error_code& connectError) {
            state.error = connectError;
            if (state.error)
                return;
            state.connected = true;
            const ProcessId process = client.daemonProcess();
            // The daemon's port together with our own local port singles out this one connection
            // among others to the same daemon. Process 0 skips the check.
            if (process != 0 &&
                !acceptedByProcess(process, port,
                                   stream.socket().local_endpoint(state.error).port(), deadline)) {
                // Set apart from `error`, which can be empty here: the connection itself worked.
                state.proven = false;
                return;
            }
            http::async_write(
                stream, request,
                [&state, written](const boost::system::error_code& writeError, std::size_t) {
                    state.error = writeError;
                    if (!state.error)
                        written();
                });
        });
}

void throwIfFailed(const CallState& state, std::chrono::milliseconds limit, int port,
                   bool replyDone) {
    // The order of the tests matters. A timeout can strike before the connection exists, so it
    // comes ahead of `connected`. An unproven daemon leaves the reply unfinished, often without an
    // error, and would otherwise pass for a closed connection. The limit is shown in seconds: 1500
    // ms reads 1.5.
    if (state.error == beast::error::timeout)
        throw SocketError(10060, QStringLiteral("El servicio no ha respondido en %1 segundos.")
                                     .arg(QString::number(limit.count() / 1000.0)));
    if (!state.connected)
        throw socketError(state.error);
    if (!state.proven)
        throw UnprovenDaemonError(port);
    if (state.error || !replyDone)
        throwCallError(state.error);
}

// The whole body is one piece: a stateless decoder turns an incomplete sequence at its end
// into a replacement character instead of keeping it back for a next piece that never comes.
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
    QStringDecoder decoder(charsetOf(contentType).constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

QString statusLine(const http::response_header<>& header) {
    // The version is one number, 11 for HTTP/1.1, split by division and remainder. The reason
    // comes last, so a percent sign in it is not taken for a placeholder.
    return QStringLiteral("HTTP/%1.%2 %3 %4")
        .arg(header.version() / 10)
        .arg(header.version() % 10)
        .arg(header.result_int())
        .arg(QString::fromStdString(std::string(header.reason())));
}
