#pragma once

#include "update/update_check.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// How one update check ended; `error` says why when the site's version could not be fetched.
struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::NoSite;
    QString error;
};

// Update checks that never hold up this object's thread: the site's version is fetched and the
// installer downloaded in a worker thread (each may take a minute or more), while the question,
// the messages, the installer's start and the end are made on this object's thread. Checks run
// one after another, in the order asked for.
class UpdateSession : public QObject {
  public:
    using Finished = std::function<void(const UpdateResult&)>;

    explicit UpdateSession(QObject* parent = nullptr);
    // Waits for the transfer under way, which ends within its own time limits.
    ~UpdateSession() override;

    // Asks for one check as runUpdateCheck makes it; `finished` gets how it ended.
    void check(const UpdateSite& site, const QString& installedVersion, bool silent,
               const UpdateActions& actions, Finished finished);
    bool busy() const { return current.has_value(); }

  private:
    struct Check {
        UpdateSite site;
        QString installedVersion;
        bool silent = false;
        UpdateActions actions;
        Finished finished;
    };

    void startNext();
    void fetchVersion();
    void download(const QByteArray& version);
    void finish(const UpdateResult& result);
    // Runs `work` in the worker thread, then `then` on this object's thread.
    void offThread(std::function<void()> work, std::function<void()> then);

    std::deque<Check> waiting;
    std::optional<Check> current;
    std::unique_ptr<QThread> worker;
};
