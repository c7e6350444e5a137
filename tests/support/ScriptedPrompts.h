// Prompts answered from a script instead of the screen: the next file name, the next answer.
#pragma once

#include "Prompts.h"

#include <deque>
#include <functional>
#include <vector>

namespace kalvero {

enum class PromptKind { OpenFile, SaveFile, Password, Question, Message, Warning, Error };

struct PromptRecord {
    PromptKind kind;
    QString title;
    QString text;        // the message or label, or the file name the dialog started with
    QStringList filters; // file dialogs only
    // A question's or message's details, or the folder a file dialog without a name opens in.
    QString detail;
    bool answered; // false when the script held no answer for it
};

class ScriptedPrompts : public Prompts {
  public:
    // std::nullopt stands for a cancelled dialog.
    void QueueFileName(const std::optional<QString>& fileName) {
        fileNames_.push_back(fileName.value_or(QString()));
    }
    void QueueAnswer(Answer answer) { answers_.push_back(answer); }
    // std::nullopt stands for a cancelled password dialog.
    void QueuePassword(const std::optional<QString>& password) { passwords_.push_back(password); }
    // Called for every prompt as it comes up, while the window waits for it.
    void OnPrompt(std::function<void(const PromptRecord&)> hook) { hook_ = std::move(hook); }

    const std::vector<PromptRecord>& Asked() const { return asked_; }
    // Prompts that came up with no scripted answer (answered as cancel and No).
    int Unanswered() const;
    bool Drained() const { return fileNames_.empty() && answers_.empty() && passwords_.empty(); }
    void ClearRecord() { asked_.clear(); }

    std::optional<QString> AskFileName(const FileDialogRequest& request) override;
    Answer AskYesNo(const QString& title, const QString& text, const QString& details) override;
    std::optional<QString> AskPassword(const QString& title, const QString& label) override;
    void ShowMessage(const QString& title, const QString& text, const QString& details) override;
    void ShowWarning(const QString& title, const QString& text) override;
    void ShowError(const QString& title, const QString& text) override;

  private:
    void Record(PromptRecord record);

    std::deque<QString> fileNames_; // a null string stands for a cancelled dialog
    std::deque<Answer> answers_;
    std::deque<std::optional<QString>> passwords_;
    std::vector<PromptRecord> asked_;
    std::function<void(const PromptRecord&)> hook_;
};

} // namespace kalvero
