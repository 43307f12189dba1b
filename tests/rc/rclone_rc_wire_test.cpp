#include "rc/rclone_rc.h"

#include "devtools/loopback_port.h"
#include "support/http_test_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using ::testing::AllOf;
using ::testing::Field;
using ::testing::Property;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

namespace {

const RcCredentials credentials{"rcuser", QString::fromUtf8("p\xC3\xA4sswo\xCC\x88rd")};

QByteArray okReply(const QByteArray& body = "{}\n") {
    return LoopbackHttpServer::reply(200, "OK", body, "text/plain; charset=utf-8");
}

// A client for a loopback server that answers every request with `answer`.
class WireTest : public ::testing::Test {
  protected:
    void answerWith(const QByteArray& answer) {
        server.setHandler([answer](const RecordedRequest&) { return answer; });
    }
    TRcloneRC client() const {
        TRcloneRC rc(server.port());
        rc.setCredentials(credentials);
        return rc;
    }
    RecordedRequest onlyRequest() const {
        const std::vector<RecordedRequest> requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    LoopbackHttpServer server{[](const RecordedRequest&) { return okReply(); }};
};

TEST_F(WireTest, CoreStatsRequestGoesOutByteForByte) {
    answerWith(okReply("{\"bytes\":0}\n"));
    EXPECT_EQ(client().rc("core/stats", "{}"), "{\"bytes\":0}\n");

    // base64 of the UTF-8 bytes of "rcuser:pässwörd", its "ö" as "o" and a combining diaeresis
    const QByteArray expected = "POST /core/stats HTTP/1.0\r\n"
                                "Connection: keep-alive\r\n"
                                "Content-Encoding: utf-8\r\n"
                                "Content-Type: application/json\r\n"
                                "Content-Length: 2\r\n"
                                "Host: 127.0.0.1:" +
                                QByteArray::number(server.port()) +
                                "\r\n"
                                "Accept: application/json\r\n"
                                "Accept-Encoding: identity\r\n"
                                "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                "Authorization: Basic cmN1c2VyOnDDpHNzd2/MiHJk\r\n"
                                "\r\n"
                                "{}";
    EXPECT_EQ(onlyRequest().raw.toStdString(), expected.toStdString());
}

TEST_F(WireTest, BackslashesBecomeSlashesInEveryValueAndLengthCountsBytes) {
    client().rc("sync/copy",
                QString::fromUtf8(R"({"srcFs":"C:\Datos\Año","dstFs":"Quorvane:PC01/C:\Datos\Año",)"
                                  R"("_async":true,"exclude":"C:\Temp\**"})"));
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.body.toStdString(),
              R"({"srcFs":"C:/Datos/Año","dstFs":"Quorvane:PC01/C:/Datos/Año",)"
              R"("_async":true,"exclude":"C:/Temp/**"})");
    // 98 characters, two of them "ñ" of two bytes each.
    EXPECT_EQ(request.header("Content-Length"), "100");
    EXPECT_EQ(request.target, "/sync/copy");
}

TEST_F(WireTest, VerbatimCallSendsThePasswordBodyUnchanged) {
    const QString body =
        QString::fromUtf8(R"({"name":"Quorvane","parameters":{"pass":"a\"b\\c\/dñ"}})");
    client().rcVerbatim("config/password", body);
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.body, body.toUtf8());
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(body.toUtf8().size()));
    EXPECT_EQ(request.target, "/config/password");
}

struct StatusCase {
    const char* name;
    QByteArray answer;
    int status;
    QString message;
    QString body;
};

// A status other than 2xx raises at once, with the status line as received as its message.
TEST_F(WireTest, NonSuccessStatusRaisesProtocolError) {
    const StatusCase cases[] = {
        {"credentials refused", LoopbackHttpServer::reply(401, "Unauthorized", "Unauthorized\n"),
         401, "HTTP/1.1 401 Unauthorized", "Unauthorized\n"},
        {"unknown method", LoopbackHttpServer::reply(404, "Not Found", "404 page not found\n"), 404,
         "HTTP/1.1 404 Not Found", "404 page not found\n"},
        {"expired job",
         LoopbackHttpServer::reply(
             500, "Internal Server Error",
             R"({"error":"job not found","input":{"jobid":3},"path":"job/status","status":500})",
             "application/json"),
         500, "HTTP/1.1 500 Internal Server Error",
         R"({"error":"job not found","input":{"jobid":3},"path":"job/status","status":500})"},
        {"HTTP/1.0 status line", "HTTP/1.0 400 Bad Request\r\nContent-Length: 3\r\n\r\nbad", 400,
         "HTTP/1.0 400 Bad Request", "bad"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requests().size();
        answerWith(c.answer);
        EXPECT_THAT([&] { client().rc("job/status", R"({"jobid":3})"); },
                    Throws<ProtocolError>(AllOf(
                        Field("status", &ProtocolError::status, c.status),
                        Property("what", &ProtocolError::what, StrEq(c.message.toStdString())),
                        Field("body", &ProtocolError::body, c.body))));
        // A failed match above runs the call once more to explain itself, and so shows here too.
        EXPECT_EQ(server.requests().size(), before + 1) << "the call was repeated";
    }
}

struct CharsetCase {
    const char* name;
    QByteArray contentType; // empty: no Content-Type header
    QByteArray body;
    QString expected;
};

TEST_F(WireTest, BodyIsDecodedInTheNamedCharset) {
    const QString accented = QString::fromUtf8("{\"name\":\"Año €\"}");
    const CharsetCase cases[] = {
        {"utf-8", "text/plain; charset=utf-8", accented.toUtf8(), accented},
        {"no charset", "application/json", accented.toUtf8(), accented},
        {"no Content-Type", "", accented.toUtf8(), accented},
        {"quoted upper-case charset", "text/plain; charset=\"UTF-8\"", accented.toUtf8(), accented},
        {"charset before another parameter", "text/plain;charset=utf-8;format=flowed",
         accented.toUtf8(), accented},
        {"iso-8859-1", "text/plain; charset=iso-8859-1", "{\"name\":\"A\xF1o\"}",
         QString::fromUtf8("{\"name\":\"Año\"}")},
        {"unknown charset read as UTF-8", "text/plain; charset=x-no-such-charset",
         accented.toUtf8(), accented},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray contentType =
            c.contentType.isEmpty() ? QByteArray() : "Content-Type: " + c.contentType + "\r\n";
        answerWith("HTTP/1.0 200 OK\r\n" + contentType +
                   "Content-Length: " + QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body);
        EXPECT_EQ(client().rc("core/stats", "{}"), c.expected);
    }
}

// Invalid bytes must not make "charset=utf-8" and "no charset" read differently.
TEST_F(WireTest, InvalidUtf8ReadsTheSameWithAndWithoutCharset) {
    const QByteArray body = "{\"a\":\"x\xFF\"}\xC3";
    answerWith(LoopbackHttpServer::reply(200, "OK", body, "text/plain; charset=utf-8"));
    const QString named = client().rc("core/stats", "{}");
    answerWith(LoopbackHttpServer::reply(200, "OK", body, "text/plain"));
    const QString unnamed = client().rc("core/stats", "{}");
    EXPECT_EQ(named, unnamed);
    EXPECT_TRUE(named.startsWith("{\"a\":\"x")) << named.toStdString();
    EXPECT_EQ(named.size(), 11) << "each invalid byte becomes one replacement character";
}

TEST_F(WireTest, ConnectionClosedBeforeACompleteReply) {
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        {"closed without any reply", ""},
        // The server closes this one when the client has said nothing for a few seconds.
        {"closed before Content-Length bytes",
         "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n{\"jobids\":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.answer);
        EXPECT_THAT([&] { client().rc("job/list", "{}"); },
                    ThrowsMessage<ConnectionClosedError>(StrEq("Connection Closed Gracefully.")));
    }
}

// An error of the reply's reading itself: neither a status (ProtocolError) nor a failed
// connection (SocketError).
MATCHER(NeitherStatusNorSocketError, "is neither a ProtocolError nor a SocketError") {
    if (dynamic_cast<const ProtocolError*>(&arg) != nullptr) {
        *result_listener << "taken for a status: " << arg.what();
        return false;
    }
    if (dynamic_cast<const SocketError*>(&arg) != nullptr) {
        *result_listener << "taken for a socket error: " << arg.what();
        return false;
    }
    return true;
}

TEST_F(WireTest, ReplyThatIsNotHttpRaisesAClearError) {
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        {"another protocol's greeting", "SSH-2.0-OpenSSH_9.2p1\r\n"},
        {"JSON without a status line", "{\"jobids\":[]}\r\n\r\n"},
        {"binary bytes", QByteArray("\x00\x01\x02\xFF\r\n\r\n", 8)},
        {"status line without a number", "HTTP/1.1 OK\r\n\r\n"},
        {"endless header line", "HTTP/1.1 200 OK\r\nX: " + QByteArray(200000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.answer);
        EXPECT_THAT(
            [&] { client().rc("job/list", "{}"); },
            Throws<AppError>(AllOf(NeitherStatusNorSocketError(),
                                   Property("what", &AppError::what,
                                            StartsWith("Respuesta HTTP no válida del servicio")))));
    }
}

// A daemon that writes its reply's header and its body in two writes, a moment apart, so they
// reach the client in two reads.
class TwoPartReplyServer {
  public:
    TwoPartReplyServer(QByteArray header, QByteArray body)
        : header(std::move(header)), body(std::move(body)) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(listener, 4) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        worker = std::thread([this] { serveOne(); });
    }
    ~TwoPartReplyServer() {
        ::shutdown(listener, SHUT_RDWR);
        worker.join();
        ::close(listener);
    }

    int port = 0;

  private:
    void serveOne() {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        // The whole request: its header and the body "{}".
        QByteArray request;
        char chunk[4096];
        while (!request.contains("\r\n\r\n{}")) {
            const ssize_t got = ::read(connection, chunk, sizeof chunk);
            if (got <= 0)
                break;
            request.append(chunk, got);
        }
        (void)::write(connection, header.constData(), size_t(header.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)::write(connection, body.constData(), size_t(body.size()));
        // Kept open, as the daemon does on keep-alive, until the client closes it.
        while (::read(connection, chunk, sizeof chunk) > 0) {
        }
        ::close(connection);
    }

    QByteArray header;
    QByteArray body;
    int listener = -1;
    std::thread worker;
};

TEST(RcloneRcReply, AReplyWhoseHeaderAndBodyArriveApartIsReadWhole) {
    const QByteArray body = "{\n\t\"jobids\": [1, 2, 3]\n}\n";
    const TwoPartReplyServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain; "
                                    "charset=utf-8\r\nContent-Length: " +
                                        QByteArray::number(body.size()) + "\r\n\r\n",
                                    body);
    ASSERT_GT(server.port, 0);
    TRcloneRC rc(server.port);
    rc.setCredentials(credentials);
    EXPECT_EQ(rc.rc("job/list", "{}"), QString::fromUtf8(body));
}

TEST_F(WireTest, AReplyLargerThanAnyDaemonReplyIsRefused) {
    answerWith(okReply(QByteArray(9 * 1024 * 1024, ' ')));
    EXPECT_THAT([&] { client().rc("job/list", "{}"); },
                ThrowsMessage<AppError>(StrEq("La respuesta del servicio pasa de 8 MB")));
    // A long reply of a real size still arrives whole.
    const QByteArray listing = "{\"list\":[" + QByteArray(2 * 1024 * 1024, ' ') + "]}";
    answerWith(okReply(listing));
    EXPECT_EQ(client().rc("operations/list", "{}").size(), listing.size());
}

// A command's output streamed back: any bytes, past the bound of a reply read whole, handed on
// as they come; a reader that has what it wants stops it; a refusal says why.
TEST_F(WireTest, AStreamedReplyIsHandedOnInPiecesUntilItsEndOrTheReaderStops) {
    QByteArray output(9 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < output.size(); ++i)
        output[i] = static_cast<char>((i * 7919) % 251); // NUL and no UTF-8 among them
    answerWith(okReply(output));
    QByteArray received;
    int pieces = 0;
    client().rcStream("core/command", "{}", [&](QByteArrayView bytes) {
        received.append(bytes);
        ++pieces;
        return true;
    });
    EXPECT_EQ(received, output);
    EXPECT_GT(pieces, 1) << "handed on as it comes, not held whole";

    int asked = 0;
    client().rcStream("core/command", "{}", [&](QByteArrayView) { return ++asked < 2; });
    EXPECT_EQ(asked, 2) << "no piece after the reader stopped";

    const QByteArray refusal = "{\"error\":\"exit status 3\"}";
    answerWith("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; "
               "charset=utf-8\r\nContent-Length: " +
               QByteArray::number(refusal.size()) + "\r\n\r\n" + refusal);
    bool handedOn = false;
    try {
        client().rcStream("core/command", "{}", [&](QByteArrayView) { return handedOn = true; });
        ADD_FAILURE() << "a refusal was taken for output";
    } catch (const ProtocolError& error) {
        EXPECT_EQ(error.status, 500);
        EXPECT_EQ(error.body, QString::fromUtf8(refusal));
    }
    EXPECT_FALSE(handedOn);
}

TEST(RcloneRcRefused, PortNobodyListensOnGivesSocketError) {
    TRcloneRC rc(freeLoopbackPort());
    rc.setCredentials(credentials);
    EXPECT_THAT(
        [&] { rc.rc("rc/noop", "{}"); },
        Throws<SocketError>(AllOf(Field("code", &SocketError::code, 10061),
                                  Property("what", &SocketError::what,
                                           StrEq("Socket Error # 10061\r\nConnection refused.")))));
}

} // namespace
