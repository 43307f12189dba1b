#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct JsonValue;

// One snapshot of the daemon's "core/stats" reply, with its numbers as display texts.
class TStats {
  public:
    double speed = 0; // bytes per second
    std::int64_t bytes = 0;
    std::int32_t errors = 0;
    bool fatalError = false;
    bool retryError = false;
    std::int32_t checks = 0;
    std::int32_t transfers = 0;
    std::int32_t deletes = 0;
    double elapsedTime = 0; // seconds
    QString lastError;
    QStringList transferring; // one line per file on its way
    QStringList checking;     // nothing fills it
    // The run's totals as far as the daemon knows them yet (0 while it knows none) and its
    // estimate of the time left, which it leaves null while it cannot tell.
    std::int64_t totalBytes = 0;
    std::int32_t totalChecks = 0;
    std::optional<double> eta; // seconds

    // Fills the record from a "core/stats" reply. Never throws: a malformed reply ends the
    // reading at the first member that is missing or of the wrong kind, and the fields read
    // up to there keep their new values.
    void parseJSON(const QString& json);

    QString getStrBytes() const;
    QString getStrSpeed() const;
    QString getStrElapsedTime() const;

  private:
    void readMembers(const QString& json);
    void readTotals(const JsonValue& reply);
};
