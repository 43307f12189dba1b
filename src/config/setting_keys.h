#pragma once

#include "config/configuracion.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

// The field of TConfiguracion a key binds. Its type says how the key's text reads and writes:
// a text as it is; a flag as "1" or "0" (any integer but 0 reads as set); a number as a decimal
// integer; the weekday mask as the low 8 bits of one; the time of day in the user's long time
// format (any time format reads). An integer that does not read leaves the default; so does a
// count's that is no whole number of 0 or more.
using SettingField =
    std::variant<QString TConfiguracion::*, bool TConfiguracion::*, std::int32_t TConfiguracion::*,
                 std::uint8_t TConfiguracion::*, double TConfiguracion::*>;

// One key of the program's section in the settings file.
struct SettingKey {
    const char* name;
    SettingField field;
    const char* defaultText; // as the file holds it; also the value of a missing key
    // Written in place of the field's value (the field is still read), or null.
    const char* writtenAs = nullptr;
    // A count of 0 or more: anything else typed by hand keeps the default, and the load says so
    // (a negative number of days once removed every kept version).
    bool count = false;
};

// Every key, in the order a save writes them and a load reads them.
std::span<const SettingKey> settingKeys();

// Gives the key's field its default.
void applyDefault(TConfiguracion& settings, const SettingKey& key);
// Gives the key's field the value of `text`, as read from the file. A text that is not a time
// leaves a time's field as it was and is returned as the problem to report; other texts that do
// not read give the default, as the program always read them.
std::optional<QString> readSetting(TConfiguracion& settings, const SettingKey& key,
                                   const QString& text);
// What a load says of a count's text that keeps the default ("versiones=-5"); nothing when the
// text reads, and for every other key.
std::optional<QString> countProblem(const SettingKey& key, const QString& text);
// The text a save writes for the key.
QString settingText(const TConfiguracion& settings, const SettingKey& key);
