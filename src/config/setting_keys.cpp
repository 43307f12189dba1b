/*
 * One table binds each key's name to a field of TConfiguracion and a default text, and reading,
 * writing and defaulting all work from it. The type of the bound field chooses the conversion,
 * through std::visit, so a new key of a known type needs only a row. readSetting and countProblem
 * are given the same text and share countValue, which keeps the stored value and the message about
 * it in agreement.
 */
#include "config/setting_keys.h"

#include "config/time_text.h"

#include <array>

namespace {

using C = TConfiguracion;

// The daemon reads this section as its remote too: "type", "url", "vendor" and "user" are its
// keys, so their names and values are the ones it knows.
const std::array<SettingKey, 16> keys{{
    {"type", &C::tipo, "webdav"},
    {"url", &C::url, ""},
    {"vendor", &C::vendor, "other", "other"},
    {"user", &C::usuario, ""},
    {"dias", &C::diasBackup, "0"},
    {"horaBackup", &C::horaBackups, "00:00:00"},
    {"urlnotificaciones", &C::urlnotificaciones, ""},
    {"actautomaticas", &C::actAutomaticas, "0"},
    {"bandwidth", &C::bandwidth, "0"},
    {"loglevel", &C::loglevel, "NOTICE"},
    {"exclude", &C::exclude, "*.{iso,exe}"},
    {"repetir", &C::repetirbackup, "0"},
    {"iniciosesion", &C::iniciarConSesion, "0"},
    {"recuperar", &C::recuperarPerdidas, "1"},
    {"verificar", &C::verificarTrasCopia, "0"},
    {"versiones", &C::conservarVersiones, "30", nullptr, true},
}};

// Nothing for an empty text, for one with other characters in it ("12x") or for a number beyond
// the range of int; "010" reads as 10, not as octal.
std::optional<int> decimal(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The 0 is reached only if a row's default text is itself no integer.
int defaultNumber(const SettingKey& key) {
    return decimal(QString::fromLatin1(key.defaultText)).value_or(0);
}

int decimalOrDefault(const QString& text, const SettingKey& key) {
    return decimal(text).value_or(defaultNumber(key));
}

// Tells a negative number from a valid 0: "-5" gives nothing, "0" gives 0.
std::optional<int> countValue(const QString& text) {
    const std::optional<int> value = decimal(text);
    return value && *value >= 0 ? value : std::nullopt;
}

// Joins several lambdas into one object with all their call operators. Pointers to members of
// different types do not convert into one another, so std::visit finds exactly one handler for
// each, and a type added to SettingField without a handler does not compile.
template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
// Spelled out for compilers that do not deduce an aggregate's arguments (clang before 17).
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

std::span<const SettingKey> settingKeys() {
    return keys;
}

void applyDefault(TConfiguracion& settings, const SettingKey& key) {
    // A default always reads.
    (void)readSetting(settings, key, QString::fromLatin1(key.defaultText));
}

std::optional<QString> readSetting(TConfiguracion& settings, const SettingKey& key,
                                   const QString& text) {
    std::optional<QString> problem;
    std::visit(Overloaded{
                   [&](QString C::*field) { settings.*field = text; },
                   [&](bool C::*field) { settings.*field = decimalOrDefault(text, key) != 0; },
                   [&](std::int32_t C::*field) {
                       // The sign matters only for a count: "versiones=-5" ends as 30, its
                       // default, while "repetir=-5" is stored as -5.
                       settings.*field = key.count ? countValue(text).value_or(defaultNumber(key))
                                                   : decimalOrDefault(text, key);
                   },
                   [&](std::uint8_t C::*field) {
                       // Masked after the conversion, so a larger number loses its high bits
                       // instead of falling back to the default: 300 becomes 44.
                       settings.*field =
                           static_cast<std::uint8_t>(decimalOrDefault(text, key) & 0xFF);
                   },
                   [&](double C::*field) {
                       // On failure the field is left untouched, so it must already hold a usable
                       // value; a load sees to that by applying the defaults first.
                       if (const std::optional<double> time = parseTimeText(text))
                           settings.*field = *time;
                       else
                           problem = QStringLiteral("''") + text +
                                     QStringLiteral("'' is not a valid time");
                   },
               },
               key.field);
    return problem;
}

std::optional<QString> countProblem(const SettingKey& key, const QString& text) {
    // The test asks whether a value was read, not whether it is nonzero, so a count of 0 raises no
    // message.
    if (!key.count || countValue(text))
        return std::nullopt;
    return QStringLiteral("El valor de %1 en la configuración («%2») no es un número entero de 0 o "
                          "más; queda en %3, el valor por defecto, hasta que se guarde otro")
        .arg(QString::fromLatin1(key.name), text)
        .arg(defaultNumber(key));
}

QString settingText(const TConfiguracion& settings, const SettingKey& key) {
    // Comes before the field is looked at: whatever "vendor" was read as, a save writes "other",
    // and the next load then reads that.
    if (key.writtenAs)
        return QString::fromLatin1(key.writtenAs);
    // The reverse of readSetting, field type by field type. A time loses its fractions of a second
    // here, since formatTimeText rounds.
    return std::visit(Overloaded{
                          [&](QString C::*field) { return settings.*field; },
                          [&](bool C::*field) {
                              return settings.*field ? QStringLiteral("1") : QStringLiteral("0");
                          },
                          [&](std::int32_t C::*field) { return QString::number(settings.*field); },
                          [&](std::uint8_t C::*field) { return QString::number(settings.*field); },
                          [&](double C::*field) { return formatTimeText(settings.*field); },
                      },
                      key.field);
}
