#include "backup/report_delivery.h"

#include "common/errors.h"

#include <algorithm>

RetryPolicy retryPolicyFromEnvironment() {
    bool valid = false;
    const int window = qEnvironmentVariableIntValue("QUORVANE_REPORT_RETRY_MS", &valid);
    if (!valid || window <= 0)
        return {};
    const std::chrono::milliseconds scaled{window};
    return {scaled, scaled / 24, scaled / 2};
}

std::vector<std::chrono::milliseconds> retryPauses(const RetryPolicy& policy) {
    std::vector<std::chrono::milliseconds> pauses;
    std::chrono::milliseconds left = policy.window;
    std::chrono::milliseconds next = std::max(policy.firstPause, std::chrono::milliseconds{1});
    while (left.count() > 0) {
        pauses.push_back(std::min(next, left));
        left -= pauses.back();
        next *= 2;
    }
    return pauses;
}

DeliveryResult deliverOrKeep(PendingReports& kept, const QByteArray& form,
                             const PendingReports::Post& post,
                             const std::vector<std::chrono::milliseconds>& pauses,
                             const std::function<void(std::chrono::milliseconds)>& sleep) {
    DeliveryResult result;
    for (size_t attempt = 0;; ++attempt) {
        try {
            kept.deliverAll(post);
            post(form);
            result.delivered = true;
            break;
        } catch (const AppError& error) {
            result.error = error.message();
        }
        result.notices << kept.takeNotices();
        if (attempt == pauses.size())
            break;
        sleep(pauses[attempt]);
    }
    if (!result.delivered) {
        try {
            kept.keep(form);
        } catch (const AppError& error) {
            result.error += QLatin1Char('\n') + error.message();
        }
    }
    result.notices << kept.takeNotices();
    return result;
}
