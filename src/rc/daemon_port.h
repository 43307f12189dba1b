#pragma once

#include "rc/rclone_rc.h"

#include <QString>
#include <optional>

// The daemon's remote-control port is rclone's own (defaultDaemonPort) unless someone else
// holds it, in which case the program takes a free loopback port of its own and keeps it
// beside its credentials.

// The file that keeps the port, in the same folder as the credentials.
QString keptPortPath(const QString& programFolder);

// The kept port read from its text; the default when the text is not a port number.
int parseKeptPort(const QByteArray& text);
int loadKeptPort(const QString& programFolder);
// Keeps the port for later starts; false when it could not be written.
bool keepPort(const QString& programFolder, int port);

// A loopback port that nobody listens on at this moment; nothing when none can be had.
std::optional<int> pickFreeDaemonPort();

// Who answers on the client's port: nobody, our daemon (it answers our credentials), or
// someone else (a refusal of our credentials, another program, no answer in time).
enum class PortHolder { Nobody, OurDaemon, Someone };
PortHolder portHolder(const TRcloneRC& rclone);

// The port this start uses: the kept one (or the default) when it is free or our daemon holds
// it; otherwise a free one, which is then kept. Says nothing either way.
int chooseDaemonPort(const QString& programFolder, const TRcloneRC& rclone);
