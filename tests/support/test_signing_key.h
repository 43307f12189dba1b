#pragma once

#include <QByteArray>
#include <memory>
#include <openssl/evp.h>

// A fresh Ed25519 key pair made for one test, standing in for the publisher (or a stranger).
class TestSigningKey {
  public:
    TestSigningKey();

    // Base64 of the 32 raw bytes of the public key, as the version file holds it.
    QByteArray publicKeyBase64() const;
    // Base64 of the 64-byte signature of `message`, as the update site serves it.
    QByteArray signatureBase64(const QByteArray& message) const;
    // The publisher's signature of a release: "Quorvane <version>\n<sha256 of installer>\n".
    QByteArray releaseSignatureBase64(const QByteArray& version, const QByteArray& installer) const;

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
};
