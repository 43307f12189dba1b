#pragma once

#include <QString>
#include <optional>

// The time of day of `dayFraction` (a count of days: only the fraction of the day counts) in
// the user's long time format, rounded to whole seconds and at most 23:59:59.
QString formatTimeText(double dayFraction);

// The fraction of a day that a time text gives, or nothing when it is not a time. A scheduled
// run has the C locale, so a text written under any locale must read under any other: first
// the user's own long time format, then 24-hour H:mm[:ss] and 12-hour h:mm[:ss] with an AM/PM
// designator (the user's or the English one, any letter case, before or after the time, dots
// and blanks ignored: "p. m.", "a.m."), then the long time format of every locale Qt knows.
std::optional<double> parseTimeText(const QString& text);
