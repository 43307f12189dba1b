#include "update/signature_check.h"

#include <QCryptographicHash>
#include <QFile>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <optional>

namespace {

constexpr qsizetype publicKeySize = 32;
constexpr qsizetype signatureSize = 64;

// Strict base64 of exactly `size` bytes; nothing for anything else. Blanks and line breaks are
// dropped first, since base64 tools wrap their output (base64(1) at 76 columns).
std::optional<QByteArray> decodeBase64(QByteArray text, qsizetype size) {
    text.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> fileSha256Hex(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) ||
        file.error() != QFileDevice::NoError)
        return std::nullopt;
    return hash.result().toHex();
}

bool ed25519Verifies(const QByteArray& key, const QByteArray& signature,
                     const QByteArray& message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return false;
    // Ed25519 hashes internally, so no digest is named and the message goes in one piece.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

} // namespace

QByteArray releaseStatement(const QByteArray& version, const QByteArray& sha256Hex) {
    return "Quorvane " + version.trimmed() + "\n" + sha256Hex + "\n";
}

bool verifyRelease(const QString& installerPath, const QByteArray& version,
                   const QByteArray& signatureBase64Text, const QByteArray& publicKeyBase64) {
    const auto key = decodeBase64(publicKeyBase64, publicKeySize);
    const auto signature = decodeBase64(signatureBase64Text, signatureSize);
    if (!key || !signature)
        return false;
    const auto digest = fileSha256Hex(installerPath);
    if (!digest)
        return false;
    const bool verified = ed25519Verifies(*key, *signature, releaseStatement(version, *digest));
    // A failed check leaves OpenSSL errors queued; they must not surface in a later TLS call.
    ERR_clear_error();
    return verified;
}
