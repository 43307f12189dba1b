// The rule that keeps a request from being sent from https down to plain http by a redirect.
#include "net/http_request.h"

#include <gtest/gtest.h>

namespace {

TEST(RedirectRule, OnlyALocationFromHttpsToHttpIsRefused) {
    const struct {
        const char* name;
        QByteArray scheme;
        QByteArray header;
        bool refused;
    } cases[] = {
        {"https to http", "https", "Location: http://mirror.example/setup.exe\r\n", true},
        {"scheme in capitals", "HTTPS", "location: HTTP://mirror.example/x\r\n", true},
        {"https to https", "https", "Location: https://mirror.example/x\r\n", false},
        {"relative keeps https", "https", "Location: /cloud/version.txt\r\n", false},
        {"http to http", "http", "Location: http://127.0.0.1:9/x\r\n", false},
        {"http up to https", "http", "Location: https://mirror.example/x\r\n", false},
        {"another header", "https", "Content-Location: http://mirror.example/x\r\n", false},
        {"no scheme known", "", "Location: http://mirror.example/x\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leavesHttps(c.scheme, c.header), c.refused);
    }
}

} // namespace
