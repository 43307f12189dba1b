/*
 * Drives LoopbackHttpServer through a plain socket and checks the bytes it answers as well as the
 * requests it records. RawClient sends handwritten requests and reads one reply at a time, with
 * contentLength telling it where the reply ends, so the same connection can carry another. The
 * handler given to the server supplies the raw reply, and an empty one makes the server hang up.
 * The later tests cover stopping with a client still connected, taking a port again and swapping
 * the handler.
 */
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <QList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Splitting at the line feed leaves a carriage return on the line, which trimmed() removes:
// "Content-Length: 9\r" gives 9. The name is matched with its exact case, and a head without it
// counts as having no body.
qsizetype contentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n'))
        if (line.startsWith("Content-Length:"))
            return line.mid(15).trimmed().toLongLong();
    return 0;
}

// A bare client socket, so the test sees exactly the bytes the server writes.
class RawClient {
  public:
    explicit RawClient(int port) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval limit{10, 0}; // a broken server fails the test instead of hanging it
        // After the limit recv fails, so receiveMore gives false and the reading loops end.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Kept in a member because a constructor cannot use ASSERT_*; a test that depends on it
        // checks it first.
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(fd); }

    bool connected = false;

    // Returns void because ASSERT_EQ leaves the function with a bare return. MSG_NOSIGNAL turns a
    // send on a closed connection into an error instead of a SIGPIPE that would end the test
    // program.
    void send(const QByteArray& bytes) const {
        ASSERT_EQ(::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
    // One reply: its head, then as many body bytes as its Content-Length says.
    QByteArray receiveReply() const {
        QByteArray got;
        qsizetype headEnd;
        // If the connection ends or stays quiet before the blank line, the part received so far is
        // returned, and the caller's comparison shows it.
        while ((headEnd = got.indexOf("\r\n\r\n")) < 0)
            if (!receiveMore(got))
                return got;
        // The 4 is the blank line's "\r\n\r\n". For the first reply below the head is 66 bytes and
        // the body 9, so reading stops at 79.
        const qsizetype total = headEnd + 4 + contentLength(got.left(headEnd));
        while (got.size() < total)
            if (!receiveMore(got))
                break;
        return got;
    }
    bool closedByServer() const {
        char byte;
        // recv gives 0 on an orderly close alone. A timeout gives -1 and an unread reply byte
        // gives 1, so a pending reply has to be read before asking.
        return recv(fd, &byte, 1, 0) == 0;
    }

  private:
    bool receiveMore(QByteArray& got) const {
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n > 0)
            got.append(chunk, n);
        return n > 0;
    }

    int fd;
};

// Sends the target back as the body, so a reply shows which request it answers.
QByteArray echoTarget(const RecordedRequest& request) {
    return LoopbackHttpServer::reply(200, "OK", request.target, "application/json");
}

TEST(LoopbackHttpServer, RecordsRequestsAndServesSeveralOnOneConnection) {
    LoopbackHttpServer server(echoTarget);
    RawClient client(server.port());
    ASSERT_TRUE(client.connected);

    // The 11 is the length of {"a":"b&c"}. The last header has a lower-case first letter and extra
    // spaces, to tell the raw bytes from the parsed value.
    const QByteArray head = "POST /job/list HTTP/1.0\r\nContent-Type: application/json\r\n"
                            "Content-Length: 11\r\nx-Extra:  spaced value \r\n\r\n";
    client.send(head + "{\"a\":"); // the body arrives in two pieces
    // Five body bytes went before and these are the other six; the server has to gather 11 before
    // the request is whole.
    client.send("\"b&c\"}");
    const QByteArray firstReply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 9\r\n\r\n/job/list";
    EXPECT_EQ(client.receiveReply(), firstReply);

    // The connection stays open after the reply and takes the next request.
    client.send("GET /version.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(client.receiveReply().endsWith("\r\n\r\n/version.txt"));

    // Read after both replies have come back, so both requests have been handled by then.
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const RecordedRequest& post = requests[0];
    EXPECT_EQ(post.raw, head + "{\"a\":\"b&c\"}");
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/job/list");
    EXPECT_EQ(post.version, "HTTP/1.0");
    const std::vector<std::pair<QByteArray, QByteArray>> headers = {
        {"Content-Type", "application/json"},
        {"Content-Length", "11"},
        {"x-Extra", "spaced value"}};
    // The parsed value has lost its outer spaces, while `raw` above still has them.
    EXPECT_EQ(post.headers, headers);
    // The lookup ignores case, and a header that was not sent gives an empty value.
    EXPECT_EQ(post.header("content-length"), "11");
    EXPECT_EQ(post.header("Missing"), QByteArray());
    EXPECT_EQ(post.body, "{\"a\":\"b&c\"}");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, QByteArray());
}

TEST(LoopbackHttpServer, EmptyAnswerClosesWithoutReply) {
    LoopbackHttpServer server([](const RecordedRequest&) { return QByteArray(); });
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(LoopbackHttpServer, StoppingClosesAnOpenConnection) {
    // Held by pointer so the server can be destroyed while the client is still connected.
    auto server = std::make_unique<LoopbackHttpServer>(echoTarget);
    RawClient client(server->port());
    client.send("GET /a HTTP/1.1\r\n\r\n");
    // Takes the whole reply off the socket; a byte left over would make closedByServer give false.
    EXPECT_FALSE(client.receiveReply().isEmpty());
    server.reset(); // must not wait for the client to hang up
    EXPECT_TRUE(client.closedByServer());
}

TEST(LoopbackHttpServer, FixedPortCanBeTakenAgainAtOnce) {
    int port;
    {
        // The server hangs up first, which leaves its side of the port in TIME_WAIT.
        LoopbackHttpServer first([](const RecordedRequest&) { return QByteArray(); });
        port = first.port();
        RawClient client(port);
        client.send("GET / HTTP/1.1\r\n\r\n");
        // Waits until the server has closed, before the client's own destructor does, since the
        // side that closes first is the one left in TIME_WAIT.
        ASSERT_TRUE(client.closedByServer());
    }
    // Linux refuses to bind a port with a connection in TIME_WAIT unless the socket asks for
    // address reuse.
    LoopbackHttpServer again(echoTarget, port);
    EXPECT_EQ(again.port(), port);
    RawClient client(port);
    client.send("GET /again HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(client.receiveReply().endsWith("/again"));
}

TEST(LoopbackHttpServer, HandlerCanBeReplaced) {
    LoopbackHttpServer server(echoTarget);
    server.setHandler(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(404, "Not Found", "x"); });
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(client.receiveReply().startsWith("HTTP/1.1 404 Not Found\r\n"));
}

} // namespace
