/*
 * Checks what readUpdateSite makes of a version file. Each case gets a temporary folder of its
 * own, writes the given bytes there or leaves the file out, and compares the site address and
 * public key read back. A case without a key of its own expects the built-in one, which is checked
 * by its form and not its value.
 */
#include "update/update_site.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

TEST(ReadUpdateSite, TakesSiteAndKeyFromTheVersionFileOrNoSiteAndOurKey) {
    const QString noSite;
    struct Case {
        const char* name;
        // std::nullopt means that no file is created, which is a different input from a file with
        // empty content.
        std::optional<QByteArray> versionFile;
        QString baseUrl;
        std::optional<QByteArray> publicKey; // nothing: our own key
    };
    const Case cases[] = {
        {"no version file", std::nullopt, noSite, std::nullopt},
        {"version only", "[Quorvane]\r\nversion=1.0.5\r\n", noSite, std::nullopt},
        {"both keys",
         "[Quorvane]\r\nversion=1.0.5\r\nservidoractualizaciones=http://127.0.0.1:8080\r\n"
         "clavepublica=AAAA\r\n",
         "http://127.0.0.1:8080", "AAAA"},
        {"trailing slash dropped",
         "[QUORVANE]\nServidorActualizaciones=http://mirror.example/q//\n",
         "http://mirror.example/q", std::nullopt},
        {"site left empty", "[Quorvane]\r\nservidoractualizaciones=\r\n", noSite, std::nullopt},
        {"keys of another section",
         "[Other]\r\nservidoractualizaciones=http://x\r\nclavepublica=B\r\n", noSite, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("version.ini"));
        // The QFile lives only in this block: its destructor closes it and flushes the bytes
        // before readUpdateSite opens the same path.
        if (c.versionFile) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.versionFile);
        }
        const UpdateSite site = readUpdateSite(path);
        EXPECT_EQ(site.baseUrl, c.baseUrl);
        // A decoding error gives an empty array under AbortOnBase64DecodingErrors, so malformed
        // text fails the size check too.
        if (c.publicKey)
            EXPECT_EQ(site.publicKeyBase64, *c.publicKey);
        else // our own key must be a usable Ed25519 public key
            EXPECT_EQ(QByteArray::fromBase64Encoding(site.publicKeyBase64,
                                                     QByteArray::AbortOnBase64DecodingErrors)
                          .decoded.size(),
                      32);
    }
}
