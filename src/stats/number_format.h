#pragma once

#include <QString>
#include <cstdint>

// Four significant digits and two decimals, rounded half away from zero at whichever of the
// two comes first, with the user's decimal separator and no thousands separators: 12.3456
// gives "12.35", 0.004 gives "0.00". A value that rounds to 10000 or more is written in
// scientific form: 12345.678 gives "1.235E04", 10000 gives "1E04".
QString formatFixed(double value);

// A byte count with a decimal unit: "1000 B", "1.50 KB", "2.00 MB", "1.50 GB".
QString formatBytes(std::int64_t bytes);

// A speed in bytes per second with a decimal unit: "0.00 B/s", "2.50 MB/s".
QString formatSpeed(double bytesPerSecond);

// Seconds as "hh:mm:ss" with at least two digits each; hours do not wrap at 24. Negative
// counts follow the C format: -3725 gives "-01:-02:-05".
QString formatSeconds(std::int32_t seconds);

// Seconds truncated toward zero to a whole number, held to the 32-bit range.
std::int32_t wholeSeconds(double seconds);
