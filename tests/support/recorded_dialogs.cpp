/*
 * Redirects the shared dialog hooks into this object's own lists, after the constructor has copied
 * the previous hooks for the destructor to put back.
 */
#include "support/recorded_dialogs.h"

RecordedDialogs::RecordedDialogs() : saved(dialogHooks()) {
    DialogHooks& hooks = dialogHooks();
    // The hooks capture this object, so they must not outlive it.
    hooks.information = [this](const QString& text) { information.push_back(text); };
    hooks.error = [this](const QString& text) { errors.push_back(text); };
    hooks.pickFolder = [this](const QString& caption) -> std::optional<QString> {
        folderCaptions.push_back(caption);
        if (folderAnswers.empty())
            return std::nullopt;
        std::optional<QString> answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    };
}

RecordedDialogs::~RecordedDialogs() {
    dialogHooks() = saved;
}
