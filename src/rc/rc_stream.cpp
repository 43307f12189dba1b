// A call whose reply is read piece by piece as it arrives: a command's output streamed back.
#include "rc/rc_wire.h"

#include <boost/asio/ip/tcp.hpp>

#include <limits>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::size_t pieceBytes = 256 * 1024;
// Of a refusal, what is kept to say why.
constexpr qsizetype refusalKept = 64 * 1024;

} // namespace

// Everything runs inside context.run() on the calling thread, `take` included. The view given to
// `take` points into `piece`, which the next read overwrites, so `take` must copy whatever it
// wants to keep.
void TRcloneRC::rcStream(const QString& AMethod, const QString& ARequest,
                         const std::function<bool(QByteArrayView)>& take) const {
    const std::chrono::milliseconds limit = _limits.account;
    http::request<http::string_body> request = callRequest(*this, AMethod, ARequest.toUtf8());
    asio::io_context context;
    beast::tcp_stream stream(context);
    stream.expires_after(limit);
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    // What streams through is never held whole: no bound on it.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    std::vector<char> piece(pieceBytes);
    QByteArray refusal;
    bool refused = false, stopped = false;
    CallState state;

    // The function captures itself by reference to start the next read, so it has to live until
    // context.run() returns.
    std::function<void()> readPiece = [&] {
        // The parser moves this pointer and lowers this size as it fills the buffer, so both are
        // set again before each read.
        parser.get().body().data = piece.data();
        parser.get().body().size = piece.size();
        stream.expires_after(limit);
        http::async_read_some(
            stream, buffer, parser, [&](boost::system::error_code error, std::size_t) {
                // A full buffer is reported as an error, but here it means that a piece is ready.
                if (error == http::error::need_buffer)
                    error = {};
                state.error = error;
                if (error)
                    return;
                // The body size now holds the space left over: 262144 minus 261144 left means 1000
                // bytes arrived.
                const auto got = static_cast<qsizetype>(piece.size() - parser.get().body().size);
                const QByteArrayView bytes(piece.data(), got);
                // The test comes before the append, so the last piece kept may carry the text past
                // refusalKept. Later pieces of a refusal are read and dropped, and `take` does not
                // see any of them.
                if (refused && refusal.size() < refusalKept)
                    refusal.append(bytes);
                else if (!refused && got > 0 && !take(bytes)) {
                    stopped = true;
                    return;
                }
                if (!parser.is_done())
                    readPiece();
            });
    };
    // Connect, write and header share the one time limit set above; it starts afresh only with the
    // body's pieces.
    connectAndWrite(stream, *this, request, std::chrono::steady_clock::now() + limit, state, [&] {
        http::async_read_header(stream, buffer, parser,
                                [&](const boost::system::error_code& error, std::size_t) {
                                    state.error = error;
                                    if (error)
                                        return;
                                    const int status = parser.get().result_int();
                                    refused = status < 200 || status > 299;
                                    // A reply without a body is already done here, so `take` is
                                    // not called.
                                    if (!parser.is_done())
                                        readPiece();
                                });
    });
    context.run();
    // Also when `take` stopped early: the rest of the stream is not wanted.
    boost::system::error_code ignored;
    stream.socket().close(ignored);
    // A stop asked for by `take` leaves the parser unfinished, so it has to count as a finished
    // reply, or it would be reported as a closed connection.
    throwIfFailed(state, limit, _puerto, parser.is_done() || stopped);
    if (refused) {
        const auto& header = parser.get();
        throw ProtocolError(header.result_int(), statusLine(header),
                            decodeBody(refusal, QByteArray::fromStdString(std::string(
                                                    header[http::field::content_type]))));
    }
}
