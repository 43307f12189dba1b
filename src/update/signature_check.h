#pragma once

#include <QByteArray>
#include <QString>

// What the publisher signs for a release: the UTF-8 text "Quorvane <version>\n<sha256>\n", the
// version as the site's version text gives it (without surrounding white space) and the
// lowercase hex SHA-256 of the installer. Binding both means an older installer cannot be
// offered under a newer version, nor a version text changed on the way.
QByteArray releaseStatement(const QByteArray& version, const QByteArray& sha256Hex);

// Whether `signatureBase64Text` (base64 of a 64-byte Ed25519 signature, blanks and line breaks
// allowed) signs the release statement of the installer at `installerPath` offered as
// `version`, with the key `publicKeyBase64` (base64 of the 32 raw bytes of an Ed25519 public
// key). Anything unreadable or malformed is false.
bool verifyRelease(const QString& installerPath, const QByteArray& version,
                   const QByteArray& signatureBase64Text, const QByteArray& publicKeyBase64);
