// Every dialog and message box of the window goes through here, so that a test can answer them.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kalvero {

// Open and Save take a file; Folder takes a folder that exists.
enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QStringList
        filters;      // "description (patterns)", as Qt's dialog takes them; the first preselected
    QString fileName; // the name last chosen in this dialog, empty the first time
    QString folder;   // where the dialog opens while it has no file name yet; empty: anywhere
};

enum class Answer { Yes, No };

class Prompts {
  public:
    virtual ~Prompts() = default;

    // The chosen file name, or nothing when the dialog was cancelled.
    virtual std::optional<QString> AskFileName(const FileDialogRequest& request) = 0;
    // An open dialog in which several files may be marked: the names chosen, in their order,
    // or nothing when it was cancelled.
    virtual std::optional<QStringList> AskFileNames(const FileDialogRequest& request) = 0;
    // A warning with Yes (the default button) and No (also Escape and any other way out);
    // `details` is shown below the question.
    virtual Answer AskYesNo(const QString& title, const QString& text, const QString& details) = 0;
    // A question with a button for each of `choices`, `preset` the default button: the index of
    // the one pressed. Escape and any other way out answer the last choice.
    virtual int AskChoice(const QString& title, const QString& text, const QString& details,
                          const QStringList& choices, int preset) = 0;
    // The password typed into a masked field below `label`, or nothing when cancelled.
    virtual std::optional<QString> AskPassword(const QString& title, const QString& label) = 0;
    // A message without icon and one OK button; `details` is shown below it.
    virtual void ShowMessage(const QString& title, const QString& text, const QString& details) = 0;
    // A message without icon and one OK button; `report`, however long, lies behind the box's
    // button for details, in a field that scrolls.
    virtual void ShowReport(const QString& title, const QString& text, const QString& report) = 0;
    // A warning with one OK button.
    virtual void ShowWarning(const QString& title, const QString& text) = 0;
    // An error message with the error icon and one OK button.
    virtual void ShowError(const QString& title, const QString& text) = 0;
};

} // namespace kalvero
