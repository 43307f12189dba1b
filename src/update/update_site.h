#pragma once

#include <QByteArray>
#include <QString>

// Where updates come from and who must have signed them.
struct UpdateSite {
    QString baseUrl;            // e.g. "https://update.quorvane.example", no trailing "/";
                                // empty: no site, so no update checks
    QByteArray publicKeyBase64; // the publisher's Ed25519 public key, base64 of 32 bytes
};

// The site named by the version file (section "Quorvane", keys "servidoractualizaciones" and
// "clavepublica"); no site when the address is missing or empty, our own key when the key is
// missing. Only reads the file.
UpdateSite readUpdateSite(const QString& versionFilePath);
