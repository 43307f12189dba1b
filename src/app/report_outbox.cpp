/*
 * Posts run reports from worker threads, one for each delivery and at most one at a time for quiet
 * retries of the kept file. A worker writes its result into a slot that is read here after waiting
 * for that thread, and its finished signal brings the end back to this object's event loop.
 * `settle()` and the destructor both raise `ending`, which cuts the pauses between tries short,
 * but only `settle()` still runs the callbacks.
 */
#include "app/report_outbox.h"

#include "backup/notification.h"
#include "common/errors.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

ReportOutbox::ReportOutbox(QObject* parent) : QObject(parent) {}

ReportOutbox::~ReportOutbox() {
    {
        // Set under the mutex, so a worker that has just found `ending` false and is about to
        // sleep cannot miss the wake-up.
        const std::lock_guard lock(endingMutex);
        ending = true;
    }
    endingChanged.notify_all();
    // The workers use the mutex and the condition, which are declared after `deliveries` and so
    // destroyed before it: the threads must be over by then.
    for (Delivery& delivery : deliveries)
        delivery.worker->wait();
    if (quietTry)
        quietTry->wait();
}

void ReportOutbox::deliver(const QString& report, const ReportAddress& to, bool retry, Done done) {
    if (to.url.isEmpty()) {
        DeliveryResult nothingToDeliver;
        nothingToDeliver.delivered = true;
        done(nothingToDeliver);
        return;
    }
    deliveries.push_back({});
    const auto delivery = std::prev(deliveries.end());
    delivery->done = std::move(done);
    delivery->keptFile = to.keptFile;
    const QByteArray form = buildNotificationForm(to.user, report);
    const RetryPolicy policy = retryPolicyFromEnvironment();
    // A list element keeps its address while others are added or erased, so the worker can write
    // through this pointer.
    DeliveryResult* result = &delivery->result;
    delivery->worker.reset(QThread::create([this, to, form, policy, retry, result] {
        PendingReports kept(to.keptFile);
        QElapsedTimer clock;
        clock.start();
        *result = keepAndDeliver(
            kept, form,
            [url = to.url](const QByteArray& posted, std::chrono::milliseconds limit) {
                postNotificationForm(url, posted, limit);
            },
            policy, retry,
            {[&clock] { return std::chrono::milliseconds(clock.elapsed()); },
             [this](std::chrono::milliseconds pause) { return pauseUnlessEnding(pause); }});
    }));
    // Queued to this object's thread, so it needs a running event loop. The signal may arrive
    // after `settle()` has taken the delivery out, hence the search.
    connect(delivery->worker.get(), &QThread::finished, this,
            [this, worker = delivery->worker.get()] {
                const auto found =
                    std::find_if(deliveries.begin(), deliveries.end(),
                                 [worker](const Delivery& d) { return d.worker.get() == worker; });
                if (found != deliveries.end())
                    finish(found); // not yet handed back by settle()
            });
    delivery->worker->start();
}

// The delivery leaves the list before `done` runs, so a `done` that starts another delivery never
// meets this one again.
void ReportOutbox::finish(std::list<Delivery>::iterator delivery) {
    Delivery ended = std::move(*delivery);
    deliveries.erase(delivery);
    ended.worker->wait(); // it has said it finished; its last steps may still be running
    announcePending(ended.keptFile);
    ended.done(ended.result);
}

DeliveryResult ReportOutbox::keep(const QString& report, const ReportAddress& to) {
    PendingReports kept(to.keptFile);
    DeliveryResult result;
    try {
        kept.keep(buildNotificationForm(to.user, report));
    } catch (const AppError& error) {
        result.error = error.message();
    }
    result.notices = kept.takeNotices();
    announcePending(to.keptFile);
    return result;
}

void ReportOutbox::settle() {
    {
        const std::lock_guard lock(endingMutex);
        ending = true;
    }
    endingChanged.notify_all();
    // Waits on the threads directly, without the event loop, and also settles what a `done` adds
    // meanwhile.
    while (!deliveries.empty()) {
        deliveries.front().worker->wait();
        finish(deliveries.begin());
    }
}

// `wait_for` returns the flag: with a pause of 5000 ms and `settle()` after 1000, this returns
// false at about 1000; undisturbed, true after 5000.
bool ReportOutbox::pauseUnlessEnding(std::chrono::milliseconds pause) {
    std::unique_lock lock(endingMutex);
    return !endingChanged.wait_for(lock, pause, [this] { return ending; });
}

// To be called once, as a second call would leave the first timer running too. `quietAddress` must
// be set before any retry, which calls it.
void ReportOutbox::startQuietRetries(std::chrono::milliseconds interval,
                                     std::function<ReportAddress()> to) {
    quietAddress = std::move(to);
    quietTimer = new QTimer(this);
    quietTimer->setInterval(interval);
    connect(quietTimer, &QTimer::timeout, this, [this] { retryKeptReports(); });
    quietTimer->start();
    retryKeptReports();
}

// A quiet try holds the kept reports' lock while it posts: no longer than a try of a run.
void ReportOutbox::retryKeptReports() {
    const ReportAddress to = quietAddress();
    // Counted ahead of the guard, so the number is announced even when a try is under way or no
    // endpoint is set.
    const qsizetype pending = announcePending(to.keptFile);
    if (quietTry || to.url.isEmpty() || pending == 0)
        return;
    const std::chrono::milliseconds limit = retryPolicyFromEnvironment().tryLimit;
    quietKeptFile = to.keptFile;
    quietTry.reset(QThread::create([this, to, limit] {
        PendingReports kept(to.keptFile);
        try {
            kept.deliverAll(
                [&](const QByteArray& form) { postNotificationForm(to.url, form, limit); });
        } catch (const std::exception&) {
            // Quiet: the error was shown when the report was kept; the next try comes later.
        }
        quietNotices = kept.takeNotices();
    }));
    connect(quietTry.get(), &QThread::finished, this, [this] {
        quietTry->wait();
        quietTry.reset();
        if (const QStringList notices = std::exchange(quietNotices, {}); !notices.isEmpty())
            Q_EMIT noticesFound(notices);
        announcePending(quietKeptFile);
    });
    quietTry->start();
}

qsizetype ReportOutbox::announcePending(const QString& keptFile) {
    const qsizetype count = PendingReports(keptFile).count();
    Q_EMIT pendingChanged(count);
    return count;
}
