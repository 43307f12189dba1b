#pragma once

#include <QDateTime>
#include <QString>

// The "core/bwlimit" body for the "Ancho de banda" text: {"rate":"<text>"} in rclone's syntax
// ("1M", "10M:100k", "08:00,512k 19:00,off"); an empty text or "0" turns the limit off.
QString bandwidthRequestBody(const QString& bandwidth);

// The rate of a bandwidth text that applies at `now`. The daemon takes one rate at a time, so
// for a timetable ("08:00,512k 19:00,off", "Mon-08:00,1M Sat-00:00,off"; a time without a day
// holds every day) this is the rate of the entry last started, counting round the week. Any
// other text is given back as it is, for the daemon to take or refuse.
QString bandwidthRateAt(const QString& bandwidth, const QDateTime& now);

// The error shown when the daemon refuses the text, naming it and saying why.
QString bandwidthRefusedMessage(const QString& bandwidth, const QString& reason);
// The error shown when the daemon could not be asked at all.
QString bandwidthNotAppliedMessage(const QString& bandwidth, const QString& reason);
