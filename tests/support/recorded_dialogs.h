#pragma once

#include "platform/dialogs.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

// Puts recording hooks in place of the dialogs for one test and restores the previous hooks
// at the end: messages are recorded as shown, and the folder picker takes its answers from
// `folderAnswers` in turn (an empty queue or nullopt is a cancel).
class RecordedDialogs {
  public:
    RecordedDialogs();
    ~RecordedDialogs();
    RecordedDialogs(const RecordedDialogs&) = delete;
    RecordedDialogs& operator=(const RecordedDialogs&) = delete;

    std::vector<QString> information;
    std::vector<QString> errors; // as the error report shows them, full stop included
    std::vector<QString> folderCaptions;
    std::deque<std::optional<QString>> folderAnswers;

  private:
    DialogHooks saved;
};
