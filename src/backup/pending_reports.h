#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The run reports that could not be delivered yet, kept in one file beside the settings until
// they are: each as the form that would have been posted, oldest first. Every change replaces
// the file in one step, so a kill at any moment leaves the old list or the new one. A tray
// instance and an unattended run may share the file: each use holds a lock on it, so no report
// is posted twice by two programs at once.
class PendingReports {
  public:
    using Post = std::function<void(const QByteArray& form)>;

    explicit PendingReports(QString path);

    // Posts every kept report, oldest first, and removes each from the file right after its
    // delivery. Throws AppError at the first that cannot be delivered (it and the later ones
    // stay kept) or when the file cannot be rewritten.
    void deliverAll(const Post& post);
    // Keeps `form` after the others. Throws AppError when it cannot be written.
    void keep(const QByteArray& form);
    // How many reports are kept, read without waiting for the lock (the file is only ever
    // replaced whole); a damaged file counts none until a delivery sets it aside.
    qsizetype count() const;

    // What was found damaged and set aside since the last call (the user must hear of it):
    // a file that does not read as a list of reports is renamed, never overwritten.
    QStringList takeNotices();

    // The file's name beside the settings.
    static QString fileIn(const QString& folder);

  private:
    QList<QByteArray> load();
    void save(const QList<QByteArray>& forms);
    void setAside();

    QString path;
    QStringList notices;
};
