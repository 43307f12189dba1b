#pragma once

#include <QString>
#include <functional>
#include <optional>

// Every box the program shows goes through these hooks: the window installs boxes, tests
// install answers, and with no display messages go to standard error and questions say No.
// A message never waits for a person: its hook returns at once.
struct DialogHooks {
    std::function<void(const QString& text)> information;
    std::function<void(const QString& text)> error;
    std::function<bool(const QString& text, const QString& caption)> question;
    std::function<std::optional<QString>(const QString& caption)> pickFolder;
};

DialogHooks& dialogHooks();
// The hooks that need no display: stderr for messages, No for questions, cancel for folders.
DialogHooks consoleDialogHooks();

void showInformation(const QString& text);
// The error report: the message with a full stop appended when its last character's code is
// above that of the full stop.
void showError(const QString& text);
bool askQuestion(const QString& text, const QString& caption);
std::optional<QString> pickFolder(const QString& caption);

QString withFullStop(const QString& text);
