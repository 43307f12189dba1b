/*
 * Makes an Ed25519 key pair through OpenSSL's EVP interface and signs with it, handing out keys
 * and signatures as Base64. Releases go through the same signing path as plain messages, after
 * being reduced to a short text. A failing OpenSSL call throws, so a test does not go on with a
 * half-filled buffer.
 */
#include "support/test_signing_key.h"

#include <QCryptographicHash>
#include <stdexcept>

namespace {

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

EVP_PKEY* generateEd25519() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    // These calls can fail with 0 or a negative number, so only 1 counts as success.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &key) != 1)
        throw std::runtime_error("Ed25519 key generation failed");
    return key;
}

} // namespace

TestSigningKey::TestSigningKey() : key(generateEd25519(), &EVP_PKEY_free) {}

QByteArray TestSigningKey::publicKeyBase64() const {
    QByteArray raw(32, '\0');
    // Goes in as the room in the buffer and comes back as the length written, which is then
    // checked.
    size_t size = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &size) != 1 ||
        size != 32)
        throw std::runtime_error("Ed25519 public key export failed");
    return raw.toBase64();
}

QByteArray TestSigningKey::signatureBase64(const QByteArray& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t size = size_t(signature.size());
    // The digest argument is null because Ed25519 does its own hashing; it also needs the whole
    // message in one call, hence EVP_DigestSign without update steps.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       bytes(message), size_t(message.size())) != 1 ||
        size != 64)
        throw std::runtime_error("Ed25519 signing failed");
    return signature.toBase64();
}

QByteArray TestSigningKey::releaseSignatureBase64(const QByteArray& version,
                                                  const QByteArray& installer) const {
    // Lower-case hex, 64 characters. For version "1.2.0" the signed text is "Quorvane 1.2.0", a
    // line feed, those 64 characters and a last line feed.
    const QByteArray digest =
        QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    return signatureBase64("Quorvane " + version + "\n" + digest + "\n");
}
