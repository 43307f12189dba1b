#pragma once

#include <QByteArray>
#include <QString>

// Whether `signatureBase64Text` (base64 of a 64-byte Ed25519 signature, blanks and line breaks
// allowed) signs the whole content of the file with the key `publicKeyBase64` (base64
// of the 32 raw bytes of an Ed25519 public key). Anything unreadable or malformed is false.
bool verifySignature(const QString& filePath, const QByteArray& signatureBase64Text,
                     const QByteArray& publicKeyBase64);
