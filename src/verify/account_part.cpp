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

bool fail(QString* problem, const QString& reason) {
    if (problem)
        *problem = reason;
    return false;
}

// The piece's bytes as the command wrote them; nothing when it did not end well.
std::optional<QByteArray> pieceOf(const QByteArray& reply, QString* problem) {
    if (!reply.endsWith(commandEnded)) {
        fail(problem, QStringLiteral("la lectura de la copia no terminó bien"));
        return std::nullopt;
    }
    return reply.first(reply.size() - commandEnded.size());
}

} // namespace

std::optional<bool> samePartOnAccount(const AccountReader& reader, const QString& accountFile,
                                      ComparedFile& local, std::int64_t offset, std::int64_t length,
                                      QString* problem) {
    if (!local.seek(offset, problem))
        return std::nullopt;
    for (std::int64_t done = 0; done < length;) {
        const std::int64_t count = std::min(accountPartPiece, length - done);
        std::optional<QByteArray> copy;
        try {
            copy = pieceOf(
                reader.rclone.rcBytes(QStringLiteral("core/command"),
                                      catRequest(reader, accountFile, offset + done, count)),
                problem);
        } catch (const ProtocolError& refused) {
            fail(problem, QStringLiteral("el servicio no pudo leer la copia (%1)")
                              .arg(daemonErrorText(refused)));
            return std::nullopt;
        }
        if (!copy)
            return std::nullopt;
        const std::optional<QByteArray> here = local.read(count, problem);
        if (!here)
            return std::nullopt;
        if (*copy != *here)
            return false;
        done += count;
    }
    return true;
}
