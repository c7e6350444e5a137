// Prompts answered from a script instead of the screen: the next file name, the next answer.
#pragma once

#include "Prompts.h"

#include <deque>
#include <functional>
#include <vector>

namespace kalvero {

enum class PromptKind {
    OpenFile,
    SaveFile,
    Folder,
    Password,
    Question,
    Choice,
    Message,
    Warning,
    Error
};

struct PromptRecord {
    PromptKind kind;
    QString title;
    QString text;        // the message or label, or the file name the dialog started with
    QStringList filters; // file dialogs only; for a choice, the choices
    // A question's or message's details, or the folder a file dialog without a name opens in.
    QString detail;
    bool answered; // false when the script held no answer for it
    // An open dialog in which several files could be marked.
    bool several = false;
    int preset = -1; // a choice's default button
};

class ScriptedPrompts : public Prompts {
  public:
    // std::nullopt stands for a cancelled dialog.
    void QueueFileName(const std::optional<QString>& fileName) {
        fileNames_.push_back(fileName ? QStringList{*fileName} : QStringList());
    }
    // The files marked in the next file dialog; a dialog for one file takes the first. An
    // empty list stands for a cancelled dialog.
    void QueueFileNames(const QStringList& fileNames) { fileNames_.push_back(fileNames); }
    // Accepts the name the dialog starts with, as Return does; cancels a dialog without one.
    void QueueOfferedFileName() { fileNames_.push_back(QStringList{OfferedName()}); }
    void QueueAnswer(Answer answer) { answers_.push_back(answer); }
    // The index of the choice pressed in the next choice question.
    void QueueChoice(int choice) { choices_.push_back(choice); }
    // std::nullopt stands for a cancelled password dialog.
    void QueuePassword(const std::optional<QString>& password) { passwords_.push_back(password); }
    // Called for every prompt as it comes up, while the window waits for it.
    void OnPrompt(std::function<void(const PromptRecord&)> hook) { hook_ = std::move(hook); }

    const std::vector<PromptRecord>& Asked() const { return asked_; }
    // Prompts that came up with no scripted answer (answered as cancel and No).
    int Unanswered() const;
    bool Drained() const {
        return fileNames_.empty() && answers_.empty() && passwords_.empty() && choices_.empty();
    }
    void ClearRecord() { asked_.clear(); }

    std::optional<QString> AskFileName(const FileDialogRequest& request) override;
    // Unanswered: cancelled.
    std::optional<QStringList> AskFileNames(const FileDialogRequest& request) override;
    Answer AskYesNo(const QString& title, const QString& text, const QString& details) override;
    // Unanswered: the last choice, as Escape gives.
    int AskChoice(const QString& title, const QString& text, const QString& details,
                  const QStringList& choices, int preset) override;
    std::optional<QString> AskPassword(const QString& title, const QString& label) override;
    void ShowMessage(const QString& title, const QString& text, const QString& details) override;
    // Recorded as a message, its report as the details.
    void ShowReport(const QString& title, const QString& text, const QString& report) override;
    void ShowWarning(const QString& title, const QString& text) override;
    void ShowError(const QString& title, const QString& text) override;

  private:
    void Record(PromptRecord record);
    std::optional<QStringList> NextFileNames(const FileDialogRequest& request, bool several);
    // No file name holds this character; it marks the answer that accepts the offered name.
    static QString OfferedName() { return QStringLiteral("\0offered"); }

    std::deque<QStringList> fileNames_; // empty: a cancelled dialog
    std::deque<Answer> answers_;
    std::deque<int> choices_;
    std::deque<std::optional<QString>> passwords_;
    std::vector<PromptRecord> asked_;
    std::function<void(const PromptRecord&)> hook_;
};

} // namespace kalvero
