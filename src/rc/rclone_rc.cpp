#include "rc/rclone_rc.h"

#include "platform/socket_owner.h"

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

// The largest reply read: the daemon's replies are a few kilobytes (a long job list or folder
// listing a few hundred); anything past this is not our daemon talking.
constexpr std::uint64_t replyLimit = 8 * 1024 * 1024;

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

// The body in the charset that the reply names; UTF-8 when it names none or an unknown one.
// The whole body is one piece: a stateless decoder turns an incomplete sequence at its end
// into a replacement character instead of keeping it back for a next piece that never comes.
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
    QStringDecoder decoder(charsetOf(contentType).constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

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

QString statusLine(const http::response<http::string_body>& response) {
    return QStringLiteral("HTTP/%1.%2 %3 %4")
        .arg(response.version() / 10)
        .arg(response.version() % 10)
        .arg(response.result_int())
        .arg(QString::fromStdString(std::string(response.reason())));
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

QByteArray TRcloneRC::rcBytes(const QString& AMethod, const QString& ARequest) const {
    QByteArray contentType;
    return exchange(AMethod, ARequest.toUtf8(), _limits.account, contentType);
}

QString TRcloneRC::call(const QString& method, const QByteArray& body,
                        std::chrono::milliseconds limit) const {
    QByteArray contentType;
    const QByteArray reply = exchange(method, body, limit, contentType);
    return decodeBody(reply, contentType);
}

QByteArray TRcloneRC::exchange(const QString& method, const QByteArray& body,
                               std::chrono::milliseconds limit, QByteArray& contentType) const {
    const QString host = QStringLiteral("127.0.0.1:%1").arg(_puerto);
    const QByteArray authorization =
        (_credentials.user + QLatin1Char(':') + _credentials.password).toUtf8().toBase64();

    // The header lines go out in exactly this order; Beast writes fields as they were set.
    http::request<http::string_body> request{http::verb::post, ("/" + method).toStdString(), 10};
    request.set(http::field::connection, "keep-alive");
    request.set(http::field::content_encoding, "utf-8");
    request.set(http::field::content_type, "application/json");
    request.set(http::field::content_length, std::to_string(body.size()));
    request.set(http::field::host, host.toStdString());
    request.set(http::field::accept, "application/json");
    request.set(http::field::accept_encoding, "identity");
    request.set(http::field::user_agent, "Mozilla/3.0 (compatible; Indy Library)");
    request.set(http::field::authorization, "Basic " + authorization.toStdString());
    request.body() = body.toStdString();

    // One deadline for the whole call: connect, write and read. A daemon that accepts and
    // never answers cannot hold the program longer than that.
    asio::io_context context;
    beast::tcp_stream stream(context);
    stream.expires_after(limit);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(replyLimit);
    boost::system::error_code error;
    bool connected = false, proven = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const asio::ip::tcp::endpoint daemon{asio::ip::make_address_v4("127.0.0.1"),
                                         static_cast<unsigned short>(_puerto)};
    stream.async_connect(daemon, [&](const boost::system::error_code& connectError) {
        error = connectError;
        if (error)
            return;
        connected = true;
        // Nothing is written, credentials included, before the other end is proven ours.
        if (_daemon != 0 &&
            !acceptedByProcess(_daemon, _puerto, stream.socket().local_endpoint(error).port(),
                               deadline)) {
            proven = false;
            return;
        }
        http::async_write(stream, request,
                          [&](const boost::system::error_code& writeError, std::size_t) {
                              error = writeError;
                              if (!error)
                                  readReply(stream, buffer, parser, error);
                          });
    });
    context.run();
    // The daemon keeps the connection open after the reply: we close it ourselves.
    boost::system::error_code ignored;
    stream.socket().close(ignored);

    if (error == beast::error::timeout)
        throw SocketError(10060, QStringLiteral("El servicio no ha respondido en %1 segundos.")
                                     .arg(QString::number(limit.count() / 1000.0)));
    if (!connected)
        throw socketError(error);
    if (!proven)
        throw UnprovenDaemonError(_puerto);
    if (error || !parser.is_done())
        throwCallError(error);

    const http::response<http::string_body>& response = parser.get();
    contentType = QByteArray::fromStdString(std::string(response[http::field::content_type]));
    QByteArray reply = QByteArray::fromStdString(response.body());
    if (response.result_int() < 200 || response.result_int() > 299)
        throw ProtocolError(response.result_int(), statusLine(response),
                            decodeBody(reply, contentType));
    return reply;
}
