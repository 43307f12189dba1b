#pragma once

#include <QString>
#include <optional>

// The time of day of `dayFraction` (a count of days: only the fraction of the day counts) in
// the user's long time format, rounded to whole seconds and at most 23:59:59.
QString formatTimeText(double dayFraction);

// The fraction of a day that a time text gives, or nothing when it is not a time. Besides the
// user's own long time format it reads 24-hour H:mm[:ss] and 12-hour h:mm[:ss] with the
// user's or the English AM/PM designator (any letter case, before or after the time), so a
// text written under one locale still reads under another (a scheduled run has the C locale).
std::optional<double> parseTimeText(const QString& text);
