#include "update/signature_check.h"

#include "support/test_signing_key.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("QuorvaneSetup.exe"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// The signature's bytes cut or extended, still valid base64.
QByteArray resizedSignature(const QByteArray& signatureBase64, qsizetype size) {
    QByteArray raw = QByteArray::fromBase64(signatureBase64);
    raw.resize(size, '\x5a');
    return raw.toBase64();
}

} // namespace

TEST(VerifySignature, AcceptsOnlyThePublishersSignatureOfTheExactBytes) {
    const TestSigningKey publisher;
    const TestSigningKey stranger;
    const QByteArray installer("MZ\x90\0\x03 installer bytes\r\n", 24);
    const QByteArray signature = publisher.signatureBase64(installer);
    const QByteArray key = publisher.publicKeyBase64();
    QByteArray flipped = installer;
    flipped[10] = char(flipped[10] ^ 1);

    struct Case {
        const char* name;
        QByteArray fileContent;
        QByteArray signatureText;
        QByteArray publicKey;
        bool verified;
    };
    const Case cases[] = {
        {"valid", installer, signature, key, true},
        {"valid with blanks and line break around", installer, " \t" + signature + "\r\n", key,
         true},
        {"one bit of the file changed", flipped, signature, key, false},
        {"byte appended to the file", installer + 'x', signature, key, false},
        {"empty file", QByteArray(), signature, key, false},
        {"signed by another key", installer, stranger.signatureBase64(installer), key, false},
        {"checked with another key", installer, signature, stranger.publicKeyBase64(), false},
        {"signature not base64", installer, "!" + signature.mid(1), key, false},
        {"signature wrapped over two lines", installer,
         signature.left(76) + "\n" + signature.mid(76) + "\n", key, true},
        {"signature of 63 bytes", installer, resizedSignature(signature, 63), key, false},
        {"signature of 65 bytes", installer, resizedSignature(signature, 65), key, false},
        {"empty signature", installer, QByteArray(), key, false},
        {"public key not base64", installer, signature, "not a key!", false},
        {"public key of 31 bytes", installer, signature,
         QByteArray::fromBase64(key).left(31).toBase64(), false},
        {"empty public key", installer, signature, QByteArray(), false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, c.fileContent);
        EXPECT_EQ(verifySignature(path, c.signatureText, c.publicKey), c.verified);
    }
}

TEST(VerifySignature, MissingFileIsNotVerified) {
    const TestSigningKey publisher;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(verifySignature(dir.filePath(QStringLiteral("absent.exe")),
                                 publisher.signatureBase64(QByteArray()),
                                 publisher.publicKeyBase64()));
}
