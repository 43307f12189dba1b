#include "settings/bandwidth_request.h"

#include "rc/json_string.h"

QString bandwidthRequestBody(const QString& bandwidth) {
    const QString rate = bandwidth.trimmed();
    const bool off = rate.isEmpty() || rate == QStringLiteral("0");
    return QStringLiteral("{\"rate\":") + jsonString(off ? QStringLiteral("off") : rate) +
           QLatin1Char('}');
}

QString bandwidthRefusedMessage(const QString& bandwidth, const QString& reason) {
    return QStringLiteral("El ancho de banda \"%1\" no es válido y no se ha aplicado (%2). Use "
                          "por ejemplo 0 (sin límite), 1M o 10M:100k.")
        .arg(bandwidth, reason);
}
