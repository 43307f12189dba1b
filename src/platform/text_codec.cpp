#include "platform/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Qt's system converter is the locale's 8-bit encoding (UTF-8 on Linux). A fresh converter per
// call keeps the functions stateless.
QString decodeSystemText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

QByteArray encodeSystemText(const QString& text) {
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}
