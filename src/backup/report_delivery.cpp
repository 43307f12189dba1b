/*
 * Stores a report, then tries to deliver it until a try succeeds, the pauses run out, the time
 * bound is reached or the clock's pause returns false. Each try goes through the kept list, with
 * every post's limit cut to the time left. An AppError ends up as text in the result and does not
 * reach the caller.
 */
#include "backup/report_delivery.h"

#include "common/errors.h"

#include <algorithm>

using std::chrono::milliseconds;

RetryPolicy retryPolicyFromEnvironment() {
    bool valid = false;
    const int window = qEnvironmentVariableIntValue("QUORVANE_REPORT_RETRY_MS", &valid);
    if (!valid || window <= 0)
        return {};
    const milliseconds scaled{window};
    // A window of 2400 ms gives a first pause of 100, a quiet interval of 1200 and a try limit of
    // 600.
    return {scaled, scaled / 24, scaled / 2, scaled / 4};
}

std::vector<milliseconds> retryPauses(const RetryPolicy& policy) {
    std::vector<milliseconds> pauses;
    milliseconds left = policy.window;
    // A window under 24 ms scales the first pause to 0, which doubling would leave at 0, so the
    // loop would never end.
    milliseconds next = std::max(policy.firstPause, milliseconds{1});
    while (left.count() > 0) {
        // The default policy gives 5, 10, 20 and 40 s, then the 45 s left of the 120.
        pauses.push_back(std::min(next, left));
        left -= pauses.back();
        next *= 2;
    }
    return pauses;
}

DeliveryResult keepAndDeliver(PendingReports& kept, const QByteArray& form, const TimedPost& post,
                              const RetryPolicy& policy, bool retry, const DeliveryClock& clock) {
    DeliveryResult result;
    QString notKept;
    try {
        kept.keep(form);
    } catch (const AppError& error) {
        notKept = error.message();
    }
    const auto timeLeft = [&] { return policy.bound() - clock.elapsed(); };
    // Every post of a try ends by the bound; a try never gets less than a moment, since a
    // limit of zero would mean none.
    const PendingReports::Post limitedPost = [&](const QByteArray& each) {
        post(each, std::clamp(timeLeft(), milliseconds{1}, policy.tryLimit));
    };
    const std::vector<milliseconds> pauses =
        retry ? retryPauses(policy) : std::vector<milliseconds>{};
    for (size_t attempt = 0;; ++attempt) {
        try {
            // A report that could not be kept goes by itself: the file may be what fails.
            if (notKept.isNull())
                kept.deliverAll(limitedPost);
            else
                limitedPost(form);
            result.delivered = true;
            break;
        } catch (const AppError& error) {
            result.error = error.message();
        }
        result.notices << kept.takeNotices();
        const milliseconds left = timeLeft();
        // The size test guards the index below it. The first try precedes any pause, so five
        // pauses allow six tries, and an empty list allows one.
        if (attempt == pauses.size() || left <= milliseconds{0} ||
            !clock.pause(std::min(pauses[attempt], left)))
            break;
    }
    if (!result.delivered && !notKept.isNull())
        result.error += QLatin1Char('\n') + notKept;
    // A successful try leaves the loop before its notices are taken there.
    result.notices << kept.takeNotices();
    return result;
}
