// The prompts shown on screen as modal dialogs and message boxes.
#pragma once

#include "Prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <memory>

namespace kalvero {

class WidgetPrompts : public Prompts {
  public:
    std::optional<QString> AskFileName(const FileDialogRequest& request) override;
    std::optional<QStringList> AskFileNames(const FileDialogRequest& request) override;
    Answer AskYesNo(const QString& title, const QString& text, const QString& details) override;
    int AskChoice(const QString& title, const QString& text, const QString& details,
                  const QStringList& choices, int preset) override;
    std::optional<QString> AskPassword(const QString& title, const QString& label) override;
    void ShowMessage(const QString& title, const QString& text, const QString& details) override;
    void ShowReport(const QString& title, const QString& text, const QString& report) override;
    void ShowWarning(const QString& title, const QString& text) override;
    void ShowError(const QString& title, const QString& text) override;
};

// The dialogs and boxes as they are about to be shown; built apart so that they can be checked
// without showing them. `parent` may be null.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, QWidget* parent);
// An open dialog whose lists let several files be marked at once.
std::unique_ptr<QFileDialog> MakeSeveralFilesDialog(const FileDialogRequest& request,
                                                    QWidget* parent);
// The files an accepted dialog of MakeSeveralFilesDialog gives.
QStringList ChosenFiles(const QFileDialog& dialog);
// A question box with one button for each of `choices` (object names "choice0", ...),
// `preset` the default and the last one Escape's.
std::unique_ptr<QMessageBox> MakeChoiceBox(const QString& title, const QString& text,
                                           const QString& details, const QStringList& choices,
                                           int preset, QWidget* parent);
std::unique_ptr<QMessageBox> MakeQuestionBox(const QString& title, const QString& text,
                                             const QString& details, QWidget* parent);
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& title, const QString& text,
                                            const QString& details, QWidget* parent);
std::unique_ptr<QMessageBox> MakeReportBox(const QString& title, const QString& text,
                                           const QString& report, QWidget* parent);
std::unique_ptr<QMessageBox> MakeWarningBox(const QString& title, const QString& text,
                                            QWidget* parent);
// A masked PasswordField (its object name "password") under `label`, with OK and Cancel.
std::unique_ptr<QDialog> MakePasswordDialog(const QString& title, const QString& label,
                                            QWidget* parent);
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& text,
                                          QWidget* parent);

} // namespace kalvero
