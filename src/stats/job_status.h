#pragma once

#include <QString>

// The fields of one "job/status" reply that the monitor and the run report need.
class TJobStatus {
  public:
    bool finished = false;
    QString duration; // "hh:mm:ss"
    QString output;
    QString error;     // empty when the job had none
    QString endTime;   // as the daemon writes it
    QString startTime; // as the daemon writes it
    bool success = false;

    // Fills the fields from a "job/status" reply, in the order finished, success, endTime,
    // startTime, duration, error, output. Throws MissingMemberError when the reply does not
    // parse or lacks a member, ConversionError when a flag is not a Boolean or the duration
    // not a number; the fields before the failing one keep their new values.
    void parseJSON(const QString& json);
};
