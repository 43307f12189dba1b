// The folder list reader: any file content gives entries that hold no line break.
#include "fuzz_support.h"

#include "config/folder_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& folder : parseFolderList(file))
        check(!folder.contains(u'\r') && !folder.contains(u'\n'), "an entry holds no line break");
    return 0;
}
