#pragma once

#include "backup/pending_reports.h"

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

// How hard the program tries to deliver a run report before leaving it kept for later.
struct RetryPolicy {
    // An unattended run keeps trying this long, pausing `firstPause`, then twice as long each
    // time; the last pause is cut so the tries end at the window.
    std::chrono::milliseconds window{120000};
    std::chrono::milliseconds firstPause{5000};
    // With a window open, kept reports are tried again quietly this often.
    std::chrono::milliseconds quietInterval{60000};
    // The most one try may take. The whole delivery, tries and pauses, ends within the window
    // plus one try, whatever the endpoint does (a silent one would otherwise hold every try).
    std::chrono::milliseconds tryLimit{30000};

    std::chrono::milliseconds bound() const { return window + tryLimit; }
};

// The policy above, or all of it scaled from QUORVANE_REPORT_RETRY_MS when that holds a
// positive number: it is the window, the first pause a 24th of it, the quiet interval half of
// it and the try limit a quarter of it. An operations and test knob, so a test of a down
// endpoint need not wait two minutes.
RetryPolicy retryPolicyFromEnvironment();

// The pauses between the tries of an unattended run.
std::vector<std::chrono::milliseconds> retryPauses(const RetryPolicy& policy);

struct DeliveryResult {
    bool delivered = false;
    QString error;       // the last failure, when not delivered
    QStringList notices; // a damaged file of kept reports that was set aside
};

// One post of a form that must end within `limit`; throws AppError when it is not delivered.
using TimedPost = std::function<void(const QByteArray& form, std::chrono::milliseconds limit)>;

// What a delivery needs of time: how long it has run, and a pause between tries that says
// false when the program is ending meanwhile (the tries then stop; the report stays kept).
struct DeliveryClock {
    std::function<std::chrono::milliseconds()> elapsed;
    std::function<bool(std::chrono::milliseconds)> pause;
};

// Keeps `form` behind the kept reports before any try, so a kill at any moment leaves it kept;
// then delivers the kept reports oldest first, this one last, each removed once delivered.
// With `retry` a failed try is followed by the policy's pauses and tries, all within its
// bound; without, there is one try. A report that cannot be kept is still posted, by itself,
// and the result says why it was not kept when that fails too.
DeliveryResult keepAndDeliver(PendingReports& kept, const QByteArray& form, const TimedPost& post,
                              const RetryPolicy& policy, bool retry, const DeliveryClock& clock);
