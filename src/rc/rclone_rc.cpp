#include "rc/rclone_rc.h"

#include "rc/rc_wire.h"

#include <QList>
#include <QStringDecoder>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// The header first, then the body. Boost 1.74 checks the declared length against the bound
// only while it reads a header alone (a reply that came in one piece with its body would pass
// unchecked), and it takes "no bound" (boost::none) as smaller than any length, refusing a
// body that arrives after its header: so an explicit bound, and two steps.
void readReply(beast::tcp_stream& stream, beast::flat_buffer& buffer,
               http::response_parser<http::string_body>& parser, boost::system::error_code& error) {
    http::async_read_header(stream, buffer, parser,
                            [&](const boost::system::error_code& headerError, std::size_t) {
                                error = headerError;
                                if (!error)
                                    http::async_read(stream, buffer, parser,
                                                     [&](const boost::system::error_code& bodyError,
                                                         std::size_t) { error = bodyError; });
                            });
}

} // namespace

SocketError::SocketError(int code, const QString& text)
    : AppError(QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(text)), code(code) {}

UnprovenDaemonError::UnprovenDaemonError(int port)
    : SocketError(10013, QStringLiteral("Quien atiende el puerto %1 ya no es el servicio de copias "
                                        "(rclone) de Quorvane; no se le ha enviado nada.")
                             .arg(port)) {}

QString TRcloneRC::rc(const QString& AMethod, const QString& ARequest) const {
    return rcWithin(limitFor(AMethod), AMethod, ARequest);
}

QString TRcloneRC::rcWithin(std::chrono::milliseconds limit, const QString& AMethod,
                            const QString& ARequest) const {
    // Folder paths reach the daemon with forward slashes and need no JSON escaping.
    QString request = ARequest;
    request.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return call(AMethod, request.toUtf8(), limit);
}

QString TRcloneRC::rcVerbatim(const QString& AMethod, const QString& ARequest) const {
    return call(AMethod, ARequest.toUtf8(), limitFor(AMethod));
}

std::chrono::milliseconds TRcloneRC::limitFor(const QString& method) const {
    const bool reachesAccount = method == QStringLiteral("config/password") ||
                                method.startsWith(QStringLiteral("operations/"));
    return reachesAccount ? _limits.account : _limits.daemon;
}

QString TRcloneRC::call(const QString& method, const QByteArray& body,
                        std::chrono::milliseconds limit) const {
    http::request<http::string_body> request = callRequest(*this, method, body);

    // One deadline for the whole call: connect, write and read. A daemon that accepts and
    // never answers cannot hold the program longer than that.
    asio::io_context context;
    beast::tcp_stream stream(context);
    stream.expires_after(limit);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(replyLimit);
    CallState state;
    connectAndWrite(stream, *this, request, std::chrono::steady_clock::now() + limit, state,
                    [&] { readReply(stream, buffer, parser, state.error); });
    context.run();
    // The daemon keeps the connection open after the reply: we close it ourselves.
    boost::system::error_code ignored;
    stream.socket().close(ignored);
    throwIfFailed(state, limit, _puerto, parser.is_done());

    const http::response<http::string_body>& response = parser.get();
    const QByteArray contentType =
        QByteArray::fromStdString(std::string(response[http::field::content_type]));
    const QString text = decodeBody(QByteArray::fromStdString(response.body()), contentType);
    if (response.result_int() < 200 || response.result_int() > 299)
        throw ProtocolError(response.result_int(), statusLine(response), text);
    return text;
}
