// What "Probar Conexión" makes of the daemon's listing and of its refusals.
#include "rc/rclone_rc.h"
#include "settings/connection_test.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One entry of an "operations/list" reply, as the daemon writes it.
QString entry(const QString& name, bool folder) {
    // The four values go in with a single arg() call, so a "%2" inside a name would stay as it is
    // and not be filled in again. The name is not escaped for JSON: it must hold no double quote
    // or backslash.
    return QStringLiteral("{\"Path\":\"%1\",\"Name\":\"%1\",\"Size\":%2,\"MimeType\":\"%3\","
                          "\"ModTime\":\"2026-12-15T18:42:43Z\",\"IsDir\":%4}")
        .arg(name, folder ? QStringLiteral("-1") : QStringLiteral("0"),
             folder ? QStringLiteral("inode/directory")
                    : QStringLiteral("application/octet-stream"),
             folder ? QStringLiteral("true") : QStringLiteral("false"));
}

// An empty list gives "list": [], which is still a valid listing of an empty account, unlike a
// reply without the member.
QString listing(const QStringList& entries) {
    return QStringLiteral("{\n\t\"list\": [") + entries.join(u',') + QStringLiteral("]\n}\n");
}

// Only an entry with IsDir true and exactly this Name counts. Searching the reply's text would not
// do: "PC1" is part of "PC10", and "Name" and "inode" occur in the JSON around the entries.
TEST(ListingHoldsFolder, ComparesFolderNamesExactly) {
    const struct {
        const char* name;
        QString reply;
        QString equipo;
        bool expected;
    } cases[] = {
        {"its folder", listing({entry("PC01", true), entry("PC1", true)}), "PC1", true},
        {"only a longer name", listing({entry("PC10", true)}), "PC1", false},
        {"a file of that name", listing({entry("PC1", false)}), "PC1", false},
        {"another case", listing({entry("pc1", true)}), "PC1", false},
        {"a word of the reply", listing({entry("PC01", true)}), "Name", false},
        {"a member's value", listing({entry("PC01", true)}), "inode", false},
        {"empty account", listing({}), "PC1", false},
        {"no computer name", listing({entry("PC1", true)}), "", false},
        {"non-ASCII name", listing({entry("Portátil-Año", true)}), "Portátil-Año", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listingHoldsFolder(c.reply, c.equipo), c.expected);
    }
}

// A reply without a "list" array must throw and not give false, because false is the answer for a
// readable listing that lacks the folder.
TEST(ListingHoldsFolder, AReplyThatIsNoListingIsAnError) {
    for (const QString& reply :
         {QStringLiteral("PC1"), QStringLiteral("{\"list\":\"PC1\"}"), QStringLiteral("{}")}) {
        SCOPED_TRACE(reply.toStdString());
        EXPECT_THROW(listingHoldsFolder(reply, QStringLiteral("PC1")), MissingMemberError);
    }
}

TEST(ConnectionFailureText, GivesTheDaemonsReasonAndAWrongPasswordInPlainWords) {
    // Puts the text unescaped into the daemon's error body, so the rows may use no double quotes
    // or backslashes in it.
    const auto daemonError = [](const char* error) {
        return QStringLiteral("{\n\t\"error\": \"%1\",\n\t\"path\": \"operations/list\",\n\t"
                              "\"status\": 500\n}\n")
            .arg(QString::fromUtf8(error));
    };
    const struct {
        const char* name;
        // Where the 401 stands decides the text. Inside the error member of a 500 reply it comes
        // from the account, and the user is told that user or password is wrong. As the status of
        // the reply itself it concerns the daemon's own login, and the status line is shown
        // instead.
        ProtocolError error;
        QString expected;
    } cases[] = {
        {"the account refuses user or password",
         ProtocolError(500, "HTTP/1.0 500 Internal Server Error",
                       daemonError("error in ListJSON: couldn't list files: Unauthorized: 401 "
                                   "Unauthorized")),
         "usuario o contraseña incorrectos (el servidor de la cuenta responde 401)"},
        {"any other reason of the daemon",
         ProtocolError(500, "HTTP/1.0 500 Internal Server Error",
                       daemonError("error in ListJSON: directory not found")),
         "error in ListJSON: directory not found"},
        {"the daemon refuses our own credentials",
         ProtocolError(401, "HTTP/1.0 401 Unauthorized", "Unauthorized\n"),
         "HTTP/1.0 401 Unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connectionFailureText(c.error), c.expected);
    }
}

} // namespace
