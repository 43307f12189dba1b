// The settings file reader: any file content gives a value or the default, never longer than
// the profile functions allow.
#include "fuzz_support.h"

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString section = QStringLiteral("Quorvane");
    for (const QString& key :
         {QStringLiteral("type"), QStringLiteral("url"), QStringLiteral("dias")}) {
        const QString value = readIniValue(file, section, key, QString());
        check(value.size() <= 2047, "a value is cut to 2047 characters");
        value.toInt();
    }
    return 0;
}
