/*
 * Follows the activity notification from its text to its delivery. encodeFormValue and
 * buildNotificationForm are checked as text, then sendNotification posts that form to loopback
 * servers whose handler is swapped to play statuses, redirects and hang-ups. In the
 * NotificationPost fixture postError turns the raised AppError into its message, so an empty text
 * stands for a delivered post. The last tests need an address that does not answer, and shorten
 * the waiting time through an environment variable.
 */
#include "backup/notification.h"

#include "common/errors.h"
#include "support/http_test_server.h"
#include "support/scoped_environment.h"
#include "support/silent_listener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QList>
#include <algorithm>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

struct EncodeCase {
    const char* name;
    QString input;
    QByteArray expected;
};

TEST(EncodeFormValue, EncodesEveryCharacterAsTheEndpointExpects) {
    // A space becomes %20 and never "+", and a real plus becomes %2B, so a form decoder cannot mix
    // them up. The emoji is two UTF-16 units that have to be joined before encoding, which gives
    // the four bytes F0 9F 98 80. Half a pair on its own turns into U+FFFD, EF BF BD, and the "x"
    // after it is kept.
    const EncodeCase cases[] = {
        {"empty", QString(), ""},
        {"letters and digits stand", QStringLiteral("Backup2024"), "Backup2024"},
        {"space", QStringLiteral("a b"), "a%20b"},
        {"line break", QStringLiteral("x\r\n"), "x%0D%0A"},
        {"other control characters and DEL", QStringLiteral("\t\x01\x7f"), "%09%01%7F"},
        {"reserved punctuation", QStringLiteral("&+=*#%<>[]"), "%26%2B%3D%2A%23%25%3C%3E%5B%5D"},
        {"other printable ASCII stands", QStringLiteral("~!'()\"$,-./:;?@\\^_`{|}"),
         "~!'()\"$,-./:;?@\\^_`{|}"},
        {"two-byte UTF-8", QStringLiteral("Año"), "A%C3%B1o"},
        {"no-break space", QString(QChar(0x00A0)), "%C2%A0"},
        {"three-byte UTF-8", QStringLiteral("€"), "%E2%82%AC"},
        {"emoji is one four-byte character", QStringLiteral("\U0001F600"), "%F0%9F%98%80"},
        {"lone surrogate becomes U+FFFD", QString(QChar(0xD83D)) + QLatin1Char('x'), "%EF%BF%BDx"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeFormValue(c.input), c.expected);
    }
}

struct FormCase {
    const char* name;
    QString usuario;
    QString report;
    QByteArray expected;
};

TEST(BuildNotificationForm, PutsTheThreeFieldsInOrder) {
    // With no user the subject still ends in %20. In the second case "ana&co" has to come out as
    // ana%26co, because a bare ampersand would end the subject and start another field.
    const FormCase cases[] = {
        {"empty user keeps the final space", QString(), QStringLiteral("Copia\r\n"),
         "subject=Actividad%20Quorvane%20cuenta%20&message=Copia%0D%0A&Body=1"},
        {"user name is encoded too", QStringLiteral("ana&co"), QStringLiteral("a=1\r\nb+2\r\n"),
         "subject=Actividad%20Quorvane%20cuenta%20ana%26co&message=a%3D1%0D%0Ab%2B2%0D%0A&Body=1"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildNotificationForm(c.usuario, c.report), c.expected);
    }
}

// Decodes a form as a web server's form handler does ('+' is a space there).
std::vector<std::pair<QString, QString>> decodeForm(const QByteArray& body) {
    std::vector<std::pair<QString, QString>> fields;
    // The plus signs are replaced before the percent decoding; the other way round, a real plus
    // sent as %2B would turn into a space as well.
    const auto decoded = [](QByteArray part) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
    };
    // Splits before decoding, so an encoded "&" or "=" inside a value is not taken for a
    // separator: message=a%3D1 gives the value "a=1".
    for (const QByteArray& field : body.split('&')) {
        const qsizetype equals = field.indexOf('=');
        fields.emplace_back(decoded(field.left(equals)), decoded(field.mid(equals + 1)));
    }
    return fields;
}

// The reply is copied into the handler, which may be called long after a temporary argument has
// gone.
LoopbackHttpServer::Handler answering(const QByteArray& reply) {
    return [reply](const RecordedRequest&) { return reply; };
}

// A notification endpoint on loopback, answering 200 unless told otherwise.
class NotificationPost : public ::testing::Test {
  protected:
    // Declared before `endpoint`, whose initialiser needs the running server for its address;
    // members are built in the order they are declared. GoogleTest makes a new fixture for each
    // test, so requests do not carry over from one to the next.
    LoopbackHttpServer server{answering(LoopbackHttpServer::reply(200, "OK", "enviado"))};
    const QString endpoint = server.url(QStringLiteral("/mails/sendmail.php"));

    // The message of the AppError the post raises, or an empty text when it returns.
    QString postError() {
        // Catches AppError alone, so an exception of another type still fails the test.
        try {
            sendNotification(endpoint, QStringLiteral("ana"), QStringLiteral("Copia\r\n"));
        } catch (const AppError& error) {
            return error.message();
        }
        return {};
    }
};

TEST_F(NotificationPost, ReportArrivesUnchangedAsAPlainForm) {
    // Holds the characters that would damage a form sent unencoded: "&", "=", "+", line breaks and
    // an accented letter.
    const QString report = QStringLiteral("Inicio: 2024-03-01T10:00:00+02:00\r\n"
                                          "Carpeta: /home/ana/A&B\r\n"
                                          "Carpeta: /home/ana/Año 2020\r\n"
                                          "Errores: 0 = ninguno\r\n");
    sendNotification(endpoint, QStringLiteral("ana"), report);

    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/mails/sendmail.php");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // header() gives one value and would not reveal a second Content-Type, such as a default added
    // by an HTTP library, so the headers are counted, ignoring case.
    EXPECT_EQ(std::count_if(request.headers.begin(), request.headers.end(),
                            [](const auto& h) {
                                return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
                            }),
              1);
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
    // The body has to be exactly the built form, and decoding it at the end of the test shows that
    // the report comes back character for character.
    EXPECT_EQ(request.body, buildNotificationForm(QStringLiteral("ana"), report));
    EXPECT_THAT(request.body.toStdString(), HasSubstr("A%C3%B1o%202020"));

    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("subject"), QStringLiteral("Actividad Quorvane cuenta ana")},
        {QStringLiteral("message"), report},
        {QStringLiteral("Body"), QStringLiteral("1")},
    };
    EXPECT_EQ(decodeForm(request.body), expected);
}

struct StatusCase {
    // Has to begin with the three digits of the status, because the expected error is built from
    // them.
    const char* name;
    QByteArray reply;
    bool delivered;
};

TEST_F(NotificationPost, OnlyAFinalSuccessCountsAsDelivered) {
    // 204 and 304 have no body in HTTP, so they are written by hand without a Content-Length. The
    // 302 has no Location, so there is nothing to follow and it has to count as a failure.
    const StatusCase cases[] = {
        {"200", LoopbackHttpServer::reply(200, "OK", "ok"), true},
        {"204 without body", "HTTP/1.1 204 No Content\r\n\r\n", true},
        {"302 without a place to go", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", false},
        {"304", "HTTP/1.1 304 Not Modified\r\n\r\n", false},
        {"404", LoopbackHttpServer::reply(404, "Not Found", "no existe"), false},
        {"500", LoopbackHttpServer::reply(500, "Internal Server Error", "fallo"), false},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One server serves all the cases, and just its handler changes between them.
        server.setHandler(answering(c.reply));
        const QString error = postError();
        EXPECT_EQ(error.isEmpty(), c.delivered) << error.toStdString();
        if (!c.delivered) {
            // Takes the status from the case's name: "302 without a place to go" gives "302", so
            // the message has to start with the prefix and "HTTP/1.1 302". The rest is left open,
            // as the reason phrase follows.
            EXPECT_THAT(error.toStdString(),
                        StartsWith("Error al enviar la notificación: HTTP/1.1 " +
                                   std::string(c.name).substr(0, 3)));
        }
    }
}

TEST_F(NotificationPost, RedirectIsFollowedAndTheFormArrivesWhole) {
    // HTTP clients commonly repeat a POST as a GET after 301, 302 or 303, which would lose the
    // form. Here the method, the content type and the body have to survive all five statuses.
    for (const QByteArray status : {"301 Moved Permanently", "302 Found", "303 See Other",
                                    "307 Temporary Redirect", "308 Permanent Redirect"}) {
        SCOPED_TRACE(status.toStdString());
        // A new target server for each status, so that exactly one request must have arrived at
        // it. The first server answers with the redirect alone.
        LoopbackHttpServer moved(answering(LoopbackHttpServer::reply(200, "OK", "enviado")));
        server.setHandler(answering("HTTP/1.1 " + status + "\r\nLocation: " +
                                    moved.url(QStringLiteral("/nuevo.php")).toUtf8() +
                                    "\r\nContent-Length: 0\r\n\r\n"));
        EXPECT_EQ(postError(), QString());
        const std::vector<RecordedRequest> arrived = moved.requests();
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0].method, "POST");
        EXPECT_EQ(arrived[0].target, "/nuevo.php");
        EXPECT_EQ(arrived[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(arrived[0].body,
                  buildNotificationForm(QStringLiteral("ana"), QStringLiteral("Copia\r\n")));
    }
}

TEST_F(NotificationPost, EndlessRedirectsFail) {
    // The Location is a path on the same server and names the endpoint itself, so each redirect
    // leads to another one.
    server.setHandler(answering("HTTP/1.1 302 Found\r\nLocation: /mails/sendmail.php\r\n"
                                "Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(postError(),
              QStringLiteral("Error al enviar la notificación: demasiadas redirecciones"));
    // Six is the first post and at most five more. The error text alone would not show how often
    // the endpoint had been called.
    EXPECT_LE(server.requests().size(), 6u);
}

TEST_F(NotificationPost, CloseWithoutReplyFails) {
    // An empty reply makes the test server close the connection without writing anything.
    server.setHandler(answering(QByteArray()));
    EXPECT_EQ(postError(), QStringLiteral("Error al enviar la notificación: el servidor cerró la "
                                          "conexión sin responder"));
}

TEST_F(NotificationPost, GoesStraightToTheEndpointWhateverProxyTheEnvironmentNames) {
    // The proxy would answer 200 too, so a post sent through it would look delivered. That is why
    // the requests on both servers are counted.
    LoopbackHttpServer proxy(answering(LoopbackHttpServer::reply(200, "OK", "proxy")));
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) {
        SCOPED_TRACE(variable);
        const ScopedEnvironment proxied(variable, proxy.url(QString()).toUtf8());
        // A list of exceptions inherited from the environment could cover loopback and hide a
        // client that does obey the proxy variables.
        const ScopedEnvironment noExceptions("no_proxy", QByteArray());
        // Requests pile up over the four rounds, so each round compares with the count just before
        // its own post.
        const size_t before = server.requests().size();
        EXPECT_EQ(postError(), QString());
        EXPECT_EQ(server.requests().size(), before + 1);
    }
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(NotificationPostUnreachable, ServerNotListeningFails) {
    // Borrows a port from a server that is gone by the end of the block, so nothing listens there
    // and the connection is refused.
    int closedPort;
    {
        LoopbackHttpServer gone(answering(QByteArray()));
        closedPort = gone.port();
    }
    // ThrowsMessage calls the lambda itself and checks both the exception's type and its text,
    // here the whole message.
    EXPECT_THAT(
        [&] {
            sendNotification(
                QStringLiteral("http://127.0.0.1:%1/mails/sendmail.php").arg(closedPort),
                QStringLiteral("ana"), QStringLiteral("Copia\r\n"));
        },
        ThrowsMessage<AppError>(
            StrEq("Error al enviar la notificación: el servidor rechaza la conexión")));
}

TEST(NotificationPostLimits, ASilentServerEndsThePostAtItsLimit) {
    const SilentListener silent;
    // The limit is given in milliseconds and reported in seconds, so 300 appears as "0.3 s". It
    // also keeps the test from waiting out a longer limit.
    const ScopedEnvironment limit("QUORVANE_HTTP_LIMIT_MS", "300");
    EXPECT_THAT(
        [&] {
            sendNotification(silent.url(QStringLiteral("/mails/sendmail.php")),
                             QStringLiteral("ana"), QStringLiteral("Copia\r\n"));
        },
        ThrowsMessage<AppError>(
            StrEq("Error al enviar la notificación: sin respuesta completa tras 0.3 s")));
}

TEST(NotificationPostLimits, AServerThatCannotBeReachedEndsThePostAtTheConnectLimit) {
    // Same limit as in the test above but a different message: there the connection stood and the
    // reply was missing, here the connection itself does not come about. The two texts keep these
    // phases apart for whoever reads the error.
    const SilentListener silent(SilentListener::Full);
    const ScopedEnvironment limit("QUORVANE_HTTP_LIMIT_MS", "300");
    EXPECT_THAT(
        [&] {
            sendNotification(silent.url(QStringLiteral("/mails/sendmail.php")),
                             QStringLiteral("ana"), QStringLiteral("Copia\r\n"));
        },
        ThrowsMessage<AppError>(StrEq("Error al enviar la notificación: sin conexión tras 0.3 s")));
}

} // namespace
