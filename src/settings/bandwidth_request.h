#pragma once

#include <QString>

// The "core/bwlimit" body for the "Ancho de banda" text: {"rate":"<text>"} in rclone's syntax
// ("1M", "10M:100k", "08:00,512k 19:00,off"); an empty text or "0" turns the limit off.
QString bandwidthRequestBody(const QString& bandwidth);

// The error shown when the daemon refuses the text, naming it and saying why.
QString bandwidthRefusedMessage(const QString& bandwidth, const QString& reason);
