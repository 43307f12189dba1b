#include "update/http_transfer.h"

#include "common/errors.h"
#include "net/http_request.h"

#include <QFile>

namespace {

using namespace std::chrono_literals;

constexpr HttpLimits textLimits{15s, 60s};
// An installer may be large and the line slow: a generous whole limit, and a stall limit that
// ends a transfer that stopped moving long before that.
constexpr HttpLimits downloadLimits{15s, 30min};
constexpr std::chrono::seconds stallLimit{60};

} // namespace

QByteArray fetchText(const QString& url, qint64 maxBytes) {
    try {
        HttpRequest request(url, textLimits);
        request.setBodyLimit(maxBytes);
        return request.perform();
    } catch (const AppError& error) {
        throw AppError(url + QStringLiteral(": ") + error.message());
    }
}

bool downloadToFile(const QString& url, const QString& path, qint64 maxBytes) {
    QFile file(path);
    // NewOnly: never write through a file or link someone else placed at this path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;

    bool saved = false;
    try {
        HttpRequest request(url, downloadLimits);
        request.setBodyFile(&file);
        request.setStallLimit(stallLimit);
        request.setBodyLimit(maxBytes);
        request.perform();
        saved = true;
    } catch (const AppError&) {
        saved = false;
    }
    file.close();
    saved = saved && file.error() == QFileDevice::NoError;
    if (!saved)
        file.remove();
    return saved;
}
