/*
 * Plays the user's part in dialogs with answers queued beforehand. Each prompt notes whether its
 * queue has an answer, records itself through Record, which also runs the hook, and then takes the
 * front entry. File names, yes/no answers, choices and passwords have separate queues, so order
 * matters only within one kind. With an empty queue a prompt falls back to a fixed reply and
 * counts as unanswered.
 */
#include "ScriptedPrompts.h"

#include <algorithm>

namespace kalvero {

int ScriptedPrompts::Unanswered() const {
    // Messages, reports, warnings and errors are recorded as answered, so only questions that
    // found an empty queue count here.
    return static_cast<int>(std::count_if(asked_.begin(), asked_.end(),
                                          [](const PromptRecord& r) { return !r.answered; }));
}

void ScriptedPrompts::Record(PromptRecord record) {
    // Stored before the hook runs, so the hook finds this prompt already in the list.
    asked_.push_back(record);
    if (hook_) {
        hook_(asked_.back());
    }
}

std::optional<QStringList> ScriptedPrompts::NextFileNames(const FileDialogRequest& request,
                                                          bool several) {
    const PromptKind kind = request.kind == FileDialogKind::Open   ? PromptKind::OpenFile
                            : request.kind == FileDialogKind::Save ? PromptKind::SaveFile
                                                                   : PromptKind::Folder;
    // Settled before Record runs the hook, so a name the hook queues comes too late for this
    // prompt.
    const bool answered = !fileNames_.empty();
    Record({kind, request.title, request.fileName, request.filters, request.folder, answered,
            several, -1});
    if (!answered) {
        return std::nullopt;
    }
    const QStringList next = fileNames_.front();
    fileNames_.pop_front();
    // OfferedName() stands for accepting the name the dialog proposes; if the request proposes
    // none, the result is the same as cancelling. The entry is used up either way.
    if (next == QStringList{OfferedName()}) {
        if (request.fileName.isEmpty()) {
            return std::nullopt;
        }
        return QStringList{request.fileName};
    }
    if (next.isEmpty()) {
        return std::nullopt;
    }
    return next;
}

std::optional<QString> ScriptedPrompts::AskFileName(const FileDialogRequest& request) {
    const std::optional<QStringList> next = NextFileNames(request, false);
    if (!next) {
        return std::nullopt;
    }
    // There is a first name to take, as NextFileNames turns an empty list into nullopt.
    return next->front();
}

std::optional<QStringList> ScriptedPrompts::AskFileNames(const FileDialogRequest& request) {
    return NextFileNames(request, true);
}

Answer ScriptedPrompts::AskYesNo(const QString& title, const QString& text,
                                 const QString& details) {
    const bool answered = !answers_.empty();
    Record({PromptKind::Question, title, text, {}, details, answered, false, -1});
    if (!answered) {
        return Answer::No;
    }
    const Answer next = answers_.front();
    answers_.pop_front();
    return next;
}

int ScriptedPrompts::AskChoice(const QString& title, const QString& text, const QString& details,
                               const QStringList& choices, int preset) {
    const bool answered = !choices_.empty();
    Record({PromptKind::Choice, title, text, choices, details, answered, false, preset});
    if (!answered) {
        // The last choice is the fallback: index 2 of three. The preset is only recorded and does
        // not affect the result.
        return static_cast<int>(choices.size()) - 1;
    }
    const int next = choices_.front();
    choices_.pop_front();
    return next;
}

std::optional<QString> ScriptedPrompts::AskPassword(const QString& title, const QString& label) {
    const bool answered = !passwords_.empty();
    Record({PromptKind::Password, title, label, {}, {}, answered, false, -1});
    if (!answered) {
        return std::nullopt;
    }
    // A queued nullopt is a cancelled password prompt, which still counts as answered.
    const std::optional<QString> next = passwords_.front();
    passwords_.pop_front();
    return next;
}

void ScriptedPrompts::ShowMessage(const QString& title, const QString& text,
                                  const QString& details) {
    Record({PromptKind::Message, title, text, {}, details, true, false, -1});
}

void ScriptedPrompts::ShowReport(const QString& title, const QString& text, const QString& report) {
    // Recorded as a Message with the report in the place of the details, so the records do not
    // tell it from ShowMessage.
    Record({PromptKind::Message, title, text, {}, report, true, false, -1});
}

void ScriptedPrompts::ShowWarning(const QString& title, const QString& text) {
    Record({PromptKind::Warning, title, text, {}, {}, true, false, -1});
}

void ScriptedPrompts::ShowError(const QString& title, const QString& text) {
    Record({PromptKind::Error, title, text, {}, {}, true, false, -1});
}

} // namespace kalvero
