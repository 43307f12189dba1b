#include "verify/account_part.h"

#include "backup/run_daemon.h"

#include <nlohmann/json.hpp>

namespace {

// What the daemon writes after a command's output when the command ended well.
const QByteArray commandEnded = QByteArrayLiteral("{}\n");

QString catRequest(const AccountReader& reader, const QString& accountFile, std::int64_t offset,
                   std::int64_t count) {
    // The command's options are texts. It is a process of its own: the daemon's bandwidth
    // limit is not its, so it is given the rate the daemon keeps to now.
    nlohmann::ordered_json options = {{"offset", std::to_string(offset)},
                                      {"count", std::to_string(count)},
                                      {"config", reader.daemonConfig.toStdString()}};
    if (!reader.rate.isEmpty() && reader.rate != QStringLiteral("off") &&
        reader.rate != QStringLiteral("0"))
        options["bwlimit"] = reader.rate.toStdString();
    const nlohmann::ordered_json request = {{"command", "cat"},
                                            {"arg", {accountFile.toStdString()}},
                                            {"opt", options},
                                            {"returnType", "STREAM_ONLY_STDOUT"}};
    return QString::fromStdString(
        request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

std::optional<bool> samePartOnAccount(const AccountReader& reader, const QString& accountFile,
                                      ComparedFile& local, std::int64_t offset, std::int64_t length,
                                      QString* problem) {
    if (!local.seek(offset, problem))
        return std::nullopt;
    // Read to its end even once a byte differs: what follows the part tells whether the
    // command read the copy to the end of the part, or failed in the middle.
    std::int64_t received = 0;
    bool differs = false;
    std::optional<QString> localProblem;
    QByteArray after;
    try {
        reader.rclone.rcStream(
            QStringLiteral("core/command"), catRequest(reader, accountFile, offset, length),
            [&](QByteArrayView bytes) {
                const auto ofPart = static_cast<qsizetype>(
                    std::clamp<std::int64_t>(length - received, 0, bytes.size()));
                if (ofPart > 0 && !differs && !localProblem) {
                    QString reason;
                    const std::optional<QByteArray> here = local.read(ofPart, &reason);
                    if (!here)
                        localProblem = reason;
                    else if (QByteArrayView(*here) != bytes.first(ofPart))
                        differs = true;
                }
                received += bytes.size();
                after.append(bytes.sliced(ofPart));
                return after.size() <= commandEnded.size();
            });
    } catch (const ProtocolError& refused) {
        if (problem)
            *problem = QStringLiteral("el servicio no pudo leer la copia (%1)")
                           .arg(daemonErrorText(refused));
        return std::nullopt;
    }
    if (localProblem) {
        if (problem)
            *problem = *localProblem;
        return std::nullopt;
    }
    if (after != commandEnded || received != length + commandEnded.size()) {
        if (problem)
            *problem = QStringLiteral("la lectura de la copia no terminó bien");
        return std::nullopt;
    }
    return !differs;
}
