// The daemon's words for an account it cannot connect to, said once and plainly.
#include "backup/unreachable_account.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace {

// What separates the rows is the failed dial, not the reason after it: "permission denied" gives a
// line after "dial tcp" and none after "failed to open source object". An answer such as 401
// proves the server was reached, so it gives no line either.
TEST(UnreachableAccount, AConnectionTheDaemonCouldNotMakeIsOnePlainLine) {
    const QString address = QStringLiteral("https://nube.example.org/webdav/");
    const struct {
        const char* name;
        QString daemonError;
        // No value means the error is not a connection failure, which includes an empty error.
        std::optional<QString> line;
    } cases[] = {
        {"nobody listens",
         "read metadata failed: Propfind \"http://127.0.0.1:18123/PC01/home/ana\": dial tcp "
         "127.0.0.1:18123: connect: connection refused",
         "No se pudo conectar con la cuenta https://nube.example.org/webdav/: el servidor "
         "rechaza la conexión"},
        {"an unknown name",
         "couldn't list files: Propfind \"https://nube.example.org/webdav/PC01/\": dial tcp: "
         "lookup nube.example.org on 127.0.0.53:53: no such host",
         "No se pudo conectar con la cuenta https://nube.example.org/webdav/: no se encuentra "
         "el servidor (nombre desconocido)"},
        {"a silent server",
         "Propfind \"https://[2001:db8::7]:443/\": dial tcp [2001:db8::7]:443: i/o timeout",
         "No se pudo conectar con la cuenta https://nube.example.org/webdav/: el servidor no "
         "responde"},
        {"a reason without words of ours", "dial tcp 192.0.2.7:443: connect: permission denied",
         "No se pudo conectar con la cuenta https://nube.example.org/webdav/: connect: "
         "permission denied"},
        {"the account answered", "couldn't list files: 401 Unauthorized", std::nullopt},
        {"a local error", "failed to open source object: permission denied", std::nullopt},
        {"no error", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unreachableAccountLine(c.daemonError, address), c.line);
    }
}

} // namespace
