/*
 * Checks fetching over HTTP against loopback servers that send canned answers. A test hands a
 * server's address to fetchText or downloadToFile, then compares the result with the bytes sent,
 * the requests the server recorded or the file on disk. The two report trouble differently:
 * fetchText throws an AppError, while downloadToFile returns false and must leave no file of its
 * own. Both take a limit in bytes, and the silent-site tests also set a limit in time through the
 * environment, which has to be in place before the call.
 */
#include "update/http_transfer.h"

#include "common/errors.h"
#include "support/http_test_server.h"
#include "support/scoped_environment.h"
#include "support/silent_listener.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// The refusal test expects this number written out in the error text ("4096 bytes"), so changing
// it here means changing that text too.
constexpr qint64 textLimit = 4096;
// Has to stay above the 300000 bytes of the download test's body, and small enough that a body one
// byte over it is cheap to build for each failure case.
constexpr qint64 fileLimit = 1024 * 1024;

// A file that cannot be opened reads as empty, so a comparison with non-empty content fails for a
// missing file as well.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A loopback address where nothing listens any more.
QString closedPortUrl() {
    // A live server is needed first to obtain a port number that was really free. The address is
    // taken while it runs, and the reset then closes the port, so a later connection finds no
    // listener.
    auto server =
        std::make_unique<LoopbackHttpServer>([](const RecordedRequest&) { return QByteArray(); });
    const QString url = server->url(QStringLiteral("/cloud/version.txt"));
    server.reset();
    return url;
}

} // namespace

TEST(FetchText, ReturnsTheBodyOfASuccessfulReply) {
    // Eight bytes: five for the version, two for the line break and a lone 0xE9, which is not
    // valid UTF-8. A body decoded to text and encoded again would come back changed, and an
    // untrimmed line break shows that cleaning up is left to the caller.
    const QByteArray body("1.0.6\r\n\xe9", 8);
    LoopbackHttpServer server(
        [&](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", body); });
    EXPECT_EQ(fetchText(server.url(QStringLiteral("/cloud/version.txt")), textLimit), body);
    // An assertion that ends the test, since the next lines index the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/cloud/version.txt");
}

TEST(FetchText, FollowsARedirect) {
    LoopbackHttpServer server([](const RecordedRequest& request) {
        // The Location is relative, so it has to be resolved against the first address and comes
        // back to this same server, which answers any other target with the version.
        if (request.target == "/cloud/version.txt")
            return QByteArray("HTTP/1.1 302 Found\r\nLocation: /mirror/version.txt\r\n"
                              "Content-Length: 0\r\n\r\n");
        return LoopbackHttpServer::reply(200, "OK", "1.0.7");
    });
    EXPECT_EQ(fetchText(server.url(QStringLiteral("/cloud/version.txt")), textLimit), "1.0.7");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/mirror/version.txt");
}

// For an HTTP error the cause is the status line, and it comes after the address and a colon. A
// 304 counts as a failure although it is no error status: it brings no body that could be used as
// the text.
TEST(FetchText, FailedRequestThrowsNamingTheUrlAndTheCause) {
    struct Case {
        const char* name;
        QByteArray answer;
        QString expectedCause;
    };
    const Case cases[] = {
        {"not found", LoopbackHttpServer::reply(404, "Not Found", "missing"),
         "HTTP/1.1 404 Not Found"},
        {"server error", LoopbackHttpServer::reply(500, "Internal Server Error", ""),
         "HTTP/1.1 500 Internal Server Error"},
        {"not modified", "HTTP/1.1 304 Not Modified\r\n\r\n", "HTTP/1.1 304 Not Modified"},
        {"closed without a reply", QByteArray(), "el servidor cerró la conexión sin responder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the case and the server ends with each round, so no answer carries
        // over to the next case.
        LoopbackHttpServer server([&](const RecordedRequest&) { return c.answer; });
        const QString url = server.url(QStringLiteral("/cloud/version.txt"));
        EXPECT_THAT([&] { fetchText(url, textLimit); },
                    ThrowsMessage<AppError>(AllOf(StartsWith(url.toStdString() + ": "),
                                                  HasSubstr(c.expectedCause.toStdString()))));
    }
}

// A body without a declared length (chunked) is counted as it comes.
QByteArray chunked(const QByteArray& body) {
    // The size line is hexadecimal: a body of 4096 bytes is announced as "1000". The chunk of size
    // 0 marks the end; without it the client would go on waiting for more.
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
           QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

// The limit itself is still allowed: 4096 bytes pass and 4097 are refused. The chunked answers
// announce no total, so a check of Content-Length alone would let the 409600 bytes through.
TEST(FetchText, ABodyPastTheLimitIsRefusedWithOrWithoutADeclaredLength) {
    const struct {
        const char* name;
        QByteArray answer;
        bool refused;
    } cases[] = {
        {"declared, at the limit", LoopbackHttpServer::reply(200, "OK", QByteArray(textLimit, '1')),
         false},
        {"declared, one byte more",
         LoopbackHttpServer::reply(200, "OK", QByteArray(textLimit + 1, '1')), true},
        {"chunked, at the limit", chunked(QByteArray(textLimit, '1')), false},
        {"chunked, far more", chunked(QByteArray(100 * textLimit, '1')), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const RecordedRequest&) { return c.answer; });
        const QString url = server.url(QStringLiteral("/cloud/version.txt"));
        if (c.refused) {
            EXPECT_THAT([&] { fetchText(url, textLimit); },
                        ThrowsMessage<AppError>(HasSubstr("la respuesta pasa de 4096 bytes")));
        } else {
            EXPECT_EQ(fetchText(url, textLimit).size(), textLimit);
        }
    }
}

// No connection is made at all here, unlike the case of a server that accepts and closes without a
// reply; the error type is the same.
TEST(FetchText, UnreachableHostThrows) {
    EXPECT_THROW(fetchText(closedPortUrl(), textLimit), AppError);
}

TEST(DownloadToFile, SavesTheBodyAsAPrivateFile) {
    QByteArray installer;
    // Seven is odd, so the low byte of i * 7 runs through all 256 values before repeating. The
    // body thus holds zero bytes and line breaks, which a text-mode write or a C string would
    // damage.
    for (int i = 0; i < 300000; ++i)
        installer.append(char(i * 7));
    LoopbackHttpServer server([&](const RecordedRequest&) {
        return LoopbackHttpServer::reply(200, "OK", installer, "application/octet-stream");
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.exe"));

    ASSERT_TRUE(
        downloadToFile(server.url(QStringLiteral("/cloud/QuorvaneSetup.exe")), path, fileLimit));
    EXPECT_EQ(readFile(path), installer);
    // Qt also reports what the current user may do, in separate flags. Masking with the owner,
    // group and other bits leaves them out of the comparison.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & everyone,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Whatever the reason for the failure, the result is false and nothing exists at the target path.
// The cases fail at different moments: before any body, in the middle of it, when creating the
// file, and when the limit is passed with or without a declared length.
TEST(DownloadToFile, FailureLeavesNoFile) {
    struct Case {
        const char* name;
        QByteArray answer;
        QString fileName;
    };
    const Case cases[] = {
        {"not found", LoopbackHttpServer::reply(404, "Not Found", "no such file"), "setup.exe"},
        {"closed without a reply", QByteArray(), "setup.exe"},
        // The server goes quiet after half the body and closes the connection a few seconds
        // later: what arrived must not stay behind.
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(500, 'x'),
         "setup.exe"},
        {"folder does not exist", LoopbackHttpServer::reply(200, "OK", "installer"),
         "missing/setup.exe"},
        {"larger than the limit",
         LoopbackHttpServer::reply(200, "OK", QByteArray(fileLimit + 1, 'x')), "setup.exe"},
        {"larger than the limit, undeclared", chunked(QByteArray(fileLimit + 1, 'x')), "setup.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const RecordedRequest&) { return c.answer; });
        // A fresh folder for each case, so a file left behind by one could not make the next one
        // fail.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(c.fileName);
        EXPECT_FALSE(downloadToFile(server.url(QStringLiteral("/cloud/QuorvaneSetup.exe")), path,
                                    fileLimit));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(DownloadToFile, UnreachableHostFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    EXPECT_FALSE(downloadToFile(closedPortUrl(), path, fileLimit));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The target must be created by the download itself: a file already there makes the call fail and
// keeps its content, even though the server's answer is good.
TEST(DownloadToFile, NeverWritesThroughAnExistingFile) {
    LoopbackHttpServer server(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "downloaded"); });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    {
        // The inner block closes the file, so its content is on disk before the download begins.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("someone else's");
    }
    EXPECT_FALSE(
        downloadToFile(server.url(QStringLiteral("/cloud/QuorvaneSetup.exe")), path, fileLimit));
    EXPECT_EQ(readFile(path), "someone else's");
}

// The whole message is compared: the 250 milliseconds set below must appear as "0.25 s" after the
// address.
TEST(FetchText, ASilentSiteEndsAtTheLimitNamingIt) {
    const SilentListener silent;
    const ScopedEnvironment limit("QUORVANE_HTTP_LIMIT_MS", "250");
    const QString url = silent.url(QStringLiteral("/cloud/version.txt"));
    EXPECT_THAT(
        [&] { fetchText(url, textLimit); },
        ThrowsMessage<AppError>(StrEq(url.toStdString() + ": sin respuesta completa tras 0.25 s")));
}

// The same time limit applies to downloads, but it shows as false instead of an exception, and no
// empty file may remain.
TEST(DownloadToFile, ASilentSiteEndsAtTheLimitAndLeavesNoFile) {
    const SilentListener silent;
    const ScopedEnvironment limit("QUORVANE_HTTP_LIMIT_MS", "250");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    EXPECT_FALSE(
        downloadToFile(silent.url(QStringLiteral("/cloud/QuorvaneSetup.exe")), path, fileLimit));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The update site is asked directly, as the report endpoint is: a proxy named in the
// environment of a desktop session would otherwise make it behave unlike a scheduled run.
TEST(UpdateSiteRequests, GoStraightToTheSiteWhateverProxyTheEnvironmentNames) {
    LoopbackHttpServer site(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "1.0.7"); });
    // The proxy would answer with success too, so a request that went through it is told apart by
    // its body and by the proxy's record, not by an error.
    LoopbackHttpServer proxy(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "proxy"); });
    const ScopedEnvironment http("http_proxy", proxy.url(QString()).toUtf8());
    const ScopedEnvironment all("ALL_PROXY", proxy.url(QString()).toUtf8());
    // An inherited no_proxy that lists the loopback address would keep requests off the proxy by
    // itself, and the test would then prove nothing.
    const ScopedEnvironment noExceptions("no_proxy", QByteArray());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    EXPECT_EQ(fetchText(site.url(QStringLiteral("/cloud/version.txt")), textLimit), "1.0.7");
    EXPECT_TRUE(downloadToFile(site.url(QStringLiteral("/cloud/QuorvaneSetup.exe")),
                               dir.filePath(QStringLiteral("setup.exe")), fileLimit));
    // One request for the text and one for the file; both must have arrived here directly.
    EXPECT_EQ(site.requests().size(), 2u);
    EXPECT_TRUE(proxy.requests().empty());
}
