// The application object: its title and icon, the event loop, pending events on request, the
// application-wide cursor, and the message boxes titled with the application's title.
#pragma once

#include "Prompts.h"

#include <QIcon>
#include <QString>

class QWidget;

namespace kalvero {

enum class TCursor { Default, HourGlass };

class TApplication {
  public:
    // A QApplication must exist for as long as this object.
    explicit TApplication(Prompts& prompts);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void SetTitle(const QString& title) { title_ = title; }
    const QString& Title() const { return title_; }
    void SetIcon(const QIcon& icon);

    // Shows the main form and runs the event loop until it is closed; the exit code.
    int Run(QWidget& mainForm);
    // Handles every pending event (repaints, mouse and keyboard input) and returns.
    void ProcessMessages();

    // The cursor of every window of the application.
    void SetCursor(TCursor cursor);
    TCursor Cursor() const { return cursor_; }

    Prompts& Dialogs() { return prompts_; }
    // A warning with Yes and No, titled with the application's title.
    Answer AskWarningYesNo(const QString& text, const QString& details) {
        return prompts_.AskYesNo(title_, text, details);
    }
    void ShowMessage(const QString& text) { prompts_.ShowMessage(title_, text); }
    void ShowError(const QString& text) { prompts_.ShowError(title_, text); }

  private:
    Prompts& prompts_;
    QString title_;
    TCursor cursor_ = TCursor::Default;
};

} // namespace kalvero
