/*
 * Answers prompts from queues and keeps a record of what was asked. An Ask method first looks
 * whether its own queue holds an entry, then records the prompt, and only then takes the entry.
 * File names, answers and passwords have separate queues, so the order of queueing matters only
 * within one kind. An empty queue gives a cancel or No instead of a failure; Unanswered() tells a
 * test that it happened.
 */
#include "ScriptedPrompts.h"

#include <algorithm>

namespace kalvero {

int ScriptedPrompts::Unanswered() const {
    return static_cast<int>(std::count_if(asked_.begin(), asked_.end(),
                                          [](const PromptRecord& r) { return !r.answered; }));
}

void ScriptedPrompts::Record(PromptRecord record) {
    asked_.push_back(record);
    if (hook_) {
        hook_(asked_.back());
    }
}

std::optional<QString> ScriptedPrompts::AskFileName(const FileDialogRequest& request) {
    const PromptKind kind =
        request.kind == FileDialogKind::Open ? PromptKind::OpenFile : PromptKind::SaveFile;
    // Settled before Record() calls the hook: if the queue is empty here, a name the hook adds
    // stays for the next dialog.
    const bool answered = !fileNames_.empty();
    Record({kind, request.title, request.fileName, request.filters, request.folder, answered});
    if (!answered) {
        return std::nullopt;
    }
    const QString next = fileNames_.front();
    fileNames_.pop_front();
    // A scripted cancel returns the same as an empty queue, but its record says answered. A name
    // that is empty without being null is passed on.
    if (next.isNull()) {
        return std::nullopt;
    }
    return next;
}

Answer ScriptedPrompts::AskYesNo(const QString& title, const QString& text,
                                 const QString& details) {
    const bool answered = !answers_.empty();
    Record({PromptKind::Question, title, text, {}, details, answered});
    if (!answered) {
        return Answer::No;
    }
    const Answer next = answers_.front();
    answers_.pop_front();
    return next;
}

std::optional<QString> ScriptedPrompts::AskPassword(const QString& title, const QString& label) {
    const bool answered = !passwords_.empty();
    Record({PromptKind::Password, title, label, {}, {}, answered});
    if (!answered) {
        return std::nullopt;
    }
    const std::optional<QString> next = passwords_.front();
    passwords_.pop_front();
    return next;
}

void ScriptedPrompts::ShowMessage(const QString& title, const QString& text,
                                  const QString& details) {
    // Nothing is asked here, so the record counts as answered and Unanswered() leaves it out.
    Record({PromptKind::Message, title, text, {}, details, true});
}

void ScriptedPrompts::ShowWarning(const QString& title, const QString& text) {
    Record({PromptKind::Warning, title, text, {}, {}, true});
}

void ScriptedPrompts::ShowError(const QString& title, const QString& text) {
    Record({PromptKind::Error, title, text, {}, {}, true});
}

} // namespace kalvero
