#pragma once

#include "backup/pending_reports.h"

#include <QString>
#include <chrono>
#include <functional>
#include <vector>

// How hard the program tries to deliver a run report before keeping it for later.
struct RetryPolicy {
    // An unattended run keeps trying this long, pausing `firstPause`, then twice as long each
    // time; the last pause is cut so the tries end at the window.
    std::chrono::milliseconds window{120000};
    std::chrono::milliseconds firstPause{5000};
    // With a window open, kept reports are tried again quietly this often.
    std::chrono::milliseconds quietInterval{60000};
};

// The policy above, or all three scaled from QUORVANE_REPORT_RETRY_MS when that holds a
// positive number: it is the window, the first pause a 24th of it and the quiet interval half
// of it. An operations and test knob, so a test of a down endpoint need not wait two minutes.
RetryPolicy retryPolicyFromEnvironment();

// The pauses between the tries of an unattended run.
std::vector<std::chrono::milliseconds> retryPauses(const RetryPolicy& policy);

struct DeliveryResult {
    bool delivered = false;
    QString error;       // the last failure, when not delivered
    QStringList notices; // a damaged file of kept reports that was set aside
};

// Delivers the kept reports, oldest first, then `form`; when a try fails, pauses for the next
// of `pauses` (through `sleep`) and tries again. When no pause is left, `form` is kept after the
// others and the result says why it was not delivered.
DeliveryResult deliverOrKeep(PendingReports& kept, const QByteArray& form,
                             const PendingReports::Post& post,
                             const std::vector<std::chrono::milliseconds>& pauses,
                             const std::function<void(std::chrono::milliseconds)>& sleep);
