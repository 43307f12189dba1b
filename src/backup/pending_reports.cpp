/*
 * Keeps undelivered forms as a JSON array of strings, oldest first. Both deliverAll and keep lock,
 * reread the file and write it back, so no list lives in memory between calls and another
 * program's changes are seen. A damaged file met on the way is renamed and the work goes on with
 * an empty list, leaving a notice for takeNotices.
 */
#include "backup/pending_reports.h"

#include "common/errors.h"
#include "platform/atomic_file.h"
#include "platform/damaged_file.h"
#include "platform/file_lock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <utility>

namespace {

const QString formsKey = QStringLiteral("informes");

// The forms are URL-encoded, so plain ASCII; anything else in the file is damage.
std::optional<QList<QByteArray>> parse(const QByteArray& content) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(formsKey).isArray())
        return std::nullopt;
    QList<QByteArray> forms;
    for (const QJsonValue& form : document.object().value(formsKey).toArray()) {
        // One bad element rejects the whole list, so the file is set aside complete instead of
        // being saved back without that element.
        if (!form.isString() || form.toString().isEmpty())
            return std::nullopt;
        forms << form.toString().toLatin1();
    }
    return forms;
}

QByteArray serialize(const QList<QByteArray>& forms) {
    QJsonArray list;
    for (const QByteArray& form : forms)
        list.append(QString::fromLatin1(form));
    return QJsonDocument(QJsonObject{{formsKey, list}}).toJson(QJsonDocument::Indented);
}

} // namespace

PendingReports::PendingReports(QString filePath) : path(std::move(filePath)) {}

QString PendingReports::fileIn(const QString& folder) {
    return folder + QStringLiteral("Quorvane.pendientes");
}

void PendingReports::deliverAll(const Post& post) {
    // The lock has a file of its own because save replaces or removes the list's file. It is held
    // across the posts, so no other program can add a form between the load and a save that would
    // drop it.
    const ExclusiveFileLock lock(path + QStringLiteral(".lock"));
    QList<QByteArray> forms = load();
    while (!forms.isEmpty()) {
        // A normal return counts as delivered, so `post` must throw on failure. With three forms
        // and a failure at the second, the file keeps the second and third. A kill between the
        // post and the save means that form is posted again, not lost.
        post(forms.front());
        forms.removeFirst();
        save(forms);
    }
}

void PendingReports::keep(const QByteArray& form) {
    const ExclusiveFileLock lock(path + QStringLiteral(".lock"));
    QList<QByteArray> forms = load();
    forms << form;
    save(forms);
}

qsizetype PendingReports::count() const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Parsed here without load(), which could rename a damaged file, and that needs the lock.
    const auto forms = parse(file.readAll());
    return forms ? forms->size() : 0;
}

QStringList PendingReports::takeNotices() {
    return std::exchange(notices, {});
}

QList<QByteArray> PendingReports::load() {
    QFile file(path);
    // No file means an empty list, as save removes it with the last form. A file that exists but
    // cannot be opened throws instead: taken as empty, it would be overwritten by the next save.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("No se puede leer ") + path + QStringLiteral(": ") +
                       file.errorString());
    const auto forms = parse(file.readAll());
    file.close();
    if (forms)
        return *forms;
    setAside();
    return {};
}

void PendingReports::save(const QList<QByteArray>& forms) {
    QString error;
    const bool saved = forms.isEmpty() ? (!QFile::exists(path) || QFile::remove(path))
                                       : replaceFileAtomically(path, serialize(forms), &error,
                                                               FileAccess::OwnerOnly);
    if (!saved)
        throw AppError(QStringLiteral("No se puede guardar ") + path +
                       (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
}

void PendingReports::setAside() {
    const QString aside = setDamagedFileAside(path, nullptr);
    // Going on here would let the next save write over the damaged file.
    if (aside.isEmpty())
        throw AppError(QStringLiteral("El archivo de informes pendientes ") + path +
                       QStringLiteral(" está dañado y no se puede apartar"));
    notices << QStringLiteral("El archivo de informes pendientes ") + path +
                   QStringLiteral(" estaba dañado; se ha apartado como ") + aside;
}
