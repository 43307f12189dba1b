/*
 * Sends each message, question and folder choice through a replaceable set of functions held in
 * one static object. That object starts out with the console behaviour, and the show, ask and pick
 * functions look their hook up on each call, so a hook replaced later takes effect from the next
 * call. A single hook left empty falls back to its console counterpart.
 */
#include "platform/dialogs.h"

#include <QByteArray>

#include <cstdio>

namespace {

void writeToStandardError(const QString& text) {
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// The installed hook, or the console behaviour when a hook was left empty.
template <typename Member> const auto& hookOrConsole(Member member) {
    static const DialogHooks console = consoleDialogHooks();
    const auto& hook = dialogHooks().*member;
    // Both sides are const objects that outlive the call, so the returned reference stays valid
    // and no function is copied.
    return hook ? hook : console.*member;
}

} // namespace

DialogHooks consoleDialogHooks() {
    return DialogHooks{
        .information = writeToStandardError,
        .error = writeToStandardError,
        .question = [](const QString&, const QString&) { return false; },
        .pickFolder = [](const QString&) -> std::optional<QString> { return std::nullopt; },
    };
}

DialogHooks& dialogHooks() {
    static DialogHooks hooks = consoleDialogHooks();
    return hooks;
}

QString withFullStop(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

void showInformation(const QString& text) {
    hookOrConsole (&DialogHooks::information)(text);
}

void showError(const QString& text) {
    hookOrConsole (&DialogHooks::error)(withFullStop(text));
}

bool askQuestion(const QString& text, const QString& caption) {
    return hookOrConsole(&DialogHooks::question)(text, caption);
}

std::optional<QString> pickFolder(const QString& caption) {
    return hookOrConsole(&DialogHooks::pickFolder)(caption);
}
