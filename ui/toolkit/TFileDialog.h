// The open and save dialogs: a title, a filter and the file name last chosen in them.
#pragma once

#include "Prompts.h"

namespace kalvero {

class TFileDialog {
  public:
    TFileDialog(Prompts& prompts, FileDialogKind kind) : prompts_(prompts), kind_(kind) {}

    void SetTitle(const QString& title) { title_ = title; }
    const QString& Title() const { return title_; }
    // "description|patterns|description|patterns"; the first entry is preselected.
    void SetFilter(const QString& filter) { filter_ = filter; }
    const QString& Filter() const { return filter_; }
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    // The folder the dialog opens in while it has no file name yet.
    void SetInitialDir(const QString& folder) { initialDir_ = folder; }

    // Shows the dialog, starting with FileName; true and the new FileName when a file was
    // chosen, false (FileName unchanged) when it was cancelled.
    bool Execute();

  private:
    Prompts& prompts_;
    FileDialogKind kind_;
    QString title_;
    QString filter_;
    QString fileName_;
    QString initialDir_;
};

class TOpenDialog : public TFileDialog {
  public:
    explicit TOpenDialog(Prompts& prompts) : TFileDialog(prompts, FileDialogKind::Open) {}
};

class TSaveDialog : public TFileDialog {
  public:
    explicit TSaveDialog(Prompts& prompts) : TFileDialog(prompts, FileDialogKind::Save) {}
};

} // namespace kalvero
