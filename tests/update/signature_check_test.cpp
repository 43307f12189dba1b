/*
 * Checks that a release is accepted only when its signature covers both the version offered and
 * the exact bytes of the installer. Keys made for the test sign a statement that joins version and
 * digest; verifyRelease then gets a file on disk, the version, the signature and the public key,
 * and answers yes or no. Nearly all cases change one of these inputs and leave the others valid,
 * so a wrong answer points to the check that failed.
 */
#include "update/signature_check.h"

#include "support/test_signing_key.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Cases share one folder and one file name, so the file is truncated on each write; otherwise a
// short content would keep the tail of a longer one. A failed write is recorded as a test failure
// but the path is still returned, as a function with a result cannot use the ASSERT macros.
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
    // Resizing works on the decoded bytes: 63 drops the end, 65 adds a 0x5A. Encoding again keeps
    // the text well formed, so only the length can be the reason for refusal.
    QByteArray raw = QByteArray::fromBase64(signatureBase64);
    raw.resize(size, '\x5a');
    return raw.toBase64();
}

} // namespace

TEST(ReleaseStatement, NamesTheVersionWithoutSurroundingBlanksAndTheDigest) {
    EXPECT_EQ(releaseStatement(" 1.0.6\r\n", "ab12"), QByteArray("Quorvane 1.0.6\nab12\n"));
}

TEST(VerifyRelease, AcceptsOnlyThePublishersSignatureOfThisVersionAndTheseBytes) {
    const TestSigningKey publisher;
    const TestSigningKey stranger;
    // The length is given because of the zero byte inside: measured as a C string, the content
    // would end after three bytes.
    const QByteArray installer("MZ\x90\0\x03 installer bytes\r\n", 24);
    const QByteArray version = "1.0.6";
    const QByteArray signature = publisher.releaseSignatureBase64(version, installer);
    const QByteArray key = publisher.publicKeyBase64();
    QByteArray flipped = installer;
    // Turns the "a" of "installer" (0x61) into 0x60, leaving the size as it was.
    flipped[10] = char(flipped[10] ^ 1);

    struct Case {
        const char* name;
        QByteArray fileContent;
        QByteArray offeredVersion;
        QByteArray signatureText;
        QByteArray publicKey;
        bool verified;
    };
    // Blanks and line breaks around the version or within the signature text are tolerated; a
    // foreign character is not. The "!" replaces the first character instead of being added, so
    // the text keeps its length.
    const Case cases[] = {
        {"valid", installer, version, signature, key, true},
        {"version offered with a line break", installer, "1.0.6\r\n", signature, key, true},
        {"offered under another version", installer, "1.0.7", signature, key, false},
        {"older installer's own signature under a newer version", installer, "1.0.7",
         publisher.releaseSignatureBase64("1.0.5", installer), key, false},
        {"signature of the bare installer bytes", installer, version,
         publisher.signatureBase64(installer), key, false},
        {"valid with blanks and line break around", installer, version, " \t" + signature + "\r\n",
         key, true},
        {"one bit of the file changed", flipped, version, signature, key, false},
        {"byte appended to the file", installer + 'x', version, signature, key, false},
        {"file cut short", installer.left(12), version, signature, key, false},
        {"empty file", QByteArray(), version, signature, key, false},
        {"signed by another key", installer, version,
         stranger.releaseSignatureBase64(version, installer), key, false},
        {"checked with another key", installer, version, signature, stranger.publicKeyBase64(),
         false},
        {"signature not base64", installer, version, "!" + signature.mid(1), key, false},
        {"signature wrapped over two lines", installer, version,
         signature.left(76) + "\n" + signature.mid(76) + "\n", key, true},
        {"signature of 63 bytes", installer, version, resizedSignature(signature, 63), key, false},
        {"signature of 65 bytes", installer, version, resizedSignature(signature, 65), key, false},
        {"empty signature", installer, version, QByteArray(), key, false},
        {"public key not base64", installer, version, signature, "not a key!", false},
        {"public key of 31 bytes", installer, version, signature,
         QByteArray::fromBase64(key).left(31).toBase64(), false},
        {"empty public key", installer, version, signature, QByteArray(), false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, c.fileContent);
        EXPECT_EQ(verifyRelease(path, c.offeredVersion, c.signatureText, c.publicKey), c.verified);
    }
}

// The signature is a genuine one over empty content, so code that treated an unreadable file as an
// empty one would wrongly accept it.
TEST(VerifyRelease, MissingFileIsNotVerified) {
    const TestSigningKey publisher;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(verifyRelease(dir.filePath(QStringLiteral("absent.exe")), "1.0.6",
                               publisher.releaseSignatureBase64("1.0.6", QByteArray()),
                               publisher.publicKeyBase64()));
}
