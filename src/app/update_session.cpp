/*
 * Runs queued update checks one at a time, each in up to two worker steps: fetching the version,
 * then downloading the installer. `current` holds the check under way from `startNext` to
 * `finish`, and while it is set new checks only wait. After each step the decision is taken back
 * on this object's thread, which needs a running event loop.
 */
#include "app/update_session.h"

#include "common/errors.h"

#include <QThread>
#include <exception>

namespace {

// What the worker found, read on this object's thread once the worker has finished.
struct FetchedVersion {
    // Both empty means that nothing newer is published.
    std::optional<QByteArray> newer;
    std::optional<QString> error;
};

} // namespace

UpdateSession::UpdateSession(QObject* parent) : QObject(parent) {}

// The step after the transfer is not run, and neither this check nor the waiting ones get their
// `finished`.
UpdateSession::~UpdateSession() {
    if (worker)
        worker->wait();
}

void UpdateSession::check(const UpdateSite& site, const QString& installedVersion, bool silent,
                          const UpdateActions& actions, Finished finished) {
    // With nothing under way and no site address, `finished` runs before this call returns.
    waiting.push_back({site, installedVersion, silent, actions, std::move(finished)});
    startNext();
}

void UpdateSession::startNext() {
    if (current || waiting.empty())
        return;
    current = std::move(waiting.front());
    waiting.pop_front();
    if (current->site.baseUrl.isEmpty())
        finish({UpdateOutcome::NoSite, {}});
    else
        fetchVersion();
}

void UpdateSession::fetchVersion() {
    auto fetched = std::make_shared<FetchedVersion>();
    offThread(
        [fetched, site = current->site, installed = current->installedVersion] {
            // An exception leaving the thread's function would end the program, so it is carried
            // over as text.
            try {
                fetched->newer = newerPublishedVersion(site, installed);
            } catch (const AppError& error) {
                fetched->error = error.message();
            } catch (const std::exception& error) {
                fetched->error = QString::fromLocal8Bit(error.what());
            }
        },
        [this, fetched] {
            // The error comes first: after a failed fetch `newer` is empty too and would pass for
            // up to date.
            if (fetched->error)
                finish({UpdateOutcome::VersionUnreadable, *fetched->error});
            else if (!fetched->newer)
                finish({UpdateOutcome::UpToDate, {}});
            else if (!current->silent && !askToUpdate(current->actions))
                finish({UpdateOutcome::Declined, {}});
            else
                download(*fetched->newer);
        });
}

void UpdateSession::download(const QByteArray& version) {
    auto installer = std::make_shared<std::optional<QString>>();
    offThread(
        [installer, site = current->site, version] {
            try {
                *installer = downloadVerifiedInstaller(site, version);
            } catch (const std::exception&) {
                // Reported as every failed download is.
            }
        },
        [this, installer] {
            finish({startVerifiedInstaller(*installer, current->actions), {}});
        });
}

void UpdateSession::finish(const UpdateResult& result) {
    // The callback is moved out and `current` cleared before it runs, so it finds the session free
    // and may ask for another check, which joins the queue behind those waiting.
    const Finished finished = std::move(current->finished);
    current.reset();
    finished(result);
    startNext();
}

void UpdateSession::offThread(std::function<void()> work, std::function<void()> then) {
    worker.reset(QThread::create(std::move(work)));
    connect(worker.get(), &QThread::finished, this, [this, then = std::move(then)] {
        const std::function<void()> next = then; // the connection goes with the thread
        worker->wait();                          // its end is a few instructions away
        // Emptied before `next`, which may start the download and put a new thread here.
        worker.reset();
        next();
    });
    worker->start();
}
