/*
 * Checks which server addresses the settings accept and how a refused one is reported. The first
 * test gives single strings to isStorableAddress; the second fills a TConfiguracion and reads the
 * message that addressProblem makes of it. An address passes with http or https, a host and a
 * valid port, and an empty one passes as not set.
 */
#include "settings/address_check.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* name;
    const char* address;
    bool storable;
};

TEST(AddressCheck, OnlyHttpAndHttpsAddressesWithAHostAreStored) {
    const AddressCase cases[] = {
        {"empty: not set", "", true},
        {"https with path", "https://dav.example.org/remote.php/webdav", true},
        {"http on loopback with port", "http://127.0.0.1:8080/", true},
        {"scheme in capitals", "HTTPS://dav.example.org/", true},
        {"with user in the address", "https://ana@dav.example.org/", true},
        {"no scheme", "dav.example.org/webdav", false},
        {"ftp", "ftp://dav.example.org/", false},
        {"webdav scheme", "webdav://dav.example.org/", false},
        {"scheme only", "https://", false},
        {"no slashes", "http:dav.example.org", false},
        {"blank before", " https://dav.example.org/", false},
        {"blank inside", "https://dav example.org/", false},
        {"bad port", "https://dav.example.org:99999/", false},
        {"line break", "https://dav.example.org/\nx", false},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isStorableAddress(QString::fromUtf8(c.address)), c.storable);
    }
}

TEST(AddressCheck, ProblemNamesTheFieldAndTheTypedText) {
    // A default TConfiguracion has no problem to report, so a fresh set of settings can be stored.
    TConfiguracion settings;
    EXPECT_EQ(addressProblem(settings), std::nullopt);

    // Both fields are wrong here, yet the message is about the server: one call reports one
    // problem, and the notification address comes up only once url is right.
    settings.url = QStringLiteral("dav.example.org");
    settings.urlnotificaciones = QStringLiteral("mailto:ana@example.org");
    const std::optional<QString> server = addressProblem(settings);
    // The ASSERT leaves the test before an empty optional would be dereferenced below.
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->contains(QStringLiteral("\"Servidor\""))) << server->toStdString();
    EXPECT_TRUE(server->contains(QStringLiteral("\"dav.example.org\"")));
    EXPECT_TRUE(server->contains(QStringLiteral("http:// o https://")));

    settings.url = QStringLiteral("https://dav.example.org/");
    const std::optional<QString> notification = addressProblem(settings);
    ASSERT_TRUE(notification);
    EXPECT_TRUE(notification->contains(QStringLiteral("\"Notificaciones\"")));
    EXPECT_TRUE(notification->contains(QStringLiteral("\"mailto:ana@example.org\"")));
}

} // namespace
