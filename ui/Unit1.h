// The main window: the password field, the two commands, the progress bar, the two panels with
// the last block and the information panel; it watches the codec's runs as their observer.
#pragma once

#include "BlockFileCodec.h"
#include "CodecObserver.h"
#include "Emblem.h"
#include "Gauge.h"
#include "Panel.h"
#include "PasswordField.h"
#include "Prompts.h"
#include "Throttle.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <optional>

namespace kalvero {

inline constexpr const char* ApplicationTitle = "Kalvero 2000";
// The caption ends in the short version: "kalvero 2000          V 1.7".
inline constexpr const char* FormCaptionName = "kalvero 2000          V ";

class TForm1 : public QWidget, private CodecObserver {
  public:
    // `prompts` and `codec` must outlive the window.
    TForm1(Prompts& prompts, BlockFileCodec& codec);

    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Image1Click();
    void Button1Click();

    // True from a click on a command until its run has ended.
    bool Running() const { return running_; }
    // Makes `file` the open dialog's file name, so that the next run offers it as its input; the
    // title names it until the next run.
    void OfferInput(const QString& file);

  private:
    Prompts& prompts_;
    BlockFileCodec& codec_;

  public:
    // The controls in the order of their creation, which is also their stacking order.
    QPushButton SpeedButton1{this};
    Emblem Image1{this};
    QLabel Label2{this};
    QLabel Label3{this};
    QLabel Label4{this};
    QPushButton SpeedButton2{this};
    QLabel Label5{this};
    QLabel Label1{this};
    PasswordField Edit1{this};
    Panel Panel1{this};
    Gauge Fortschritt{&Panel1};
    Panel Panel2{this};
    Panel Panel3{this};
    Panel Panel4{this};
    QLabel Label6{&Panel4};
    QLabel Label7{&Panel4};
    QLabel Label8{&Panel4};
    QLabel Label9{&Panel4};
    QPushButton Button1{&Panel4};
    // The dialogs as they will open next: title, filter and the file name last chosen.
    FileDialogRequest OpenDialog1{FileDialogKind::Open, {}, {}, {}, {}};
    FileDialogRequest SaveDialog1{FileDialogKind::Save, {}, {}, {}, {}};

  protected:
    // A close while coding asks whether to stop the run; a close that is let through empties
    // the password field.
    void closeEvent(QCloseEvent* event) override;
    // Escape asks whether to stop a run, or closes the information panel.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Return and Enter press a command that has the keyboard focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct RunKind;
    // The application-wide busy cursor for as long as it lives.
    class BusyCursor {
      public:
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
        BusyCursor(const BusyCursor&) = delete;
        BusyCursor& operator=(const BusyCursor&) = delete;
    };
    static const RunKind EncodeRun;
    static const RunKind DecodeRun;

    // The form's own controls, then each panel with what lies on it.
    void CreateForm();
    void CreateCommands();
    void CreateTexts();
    void CreatePanel1();
    void CreatePanel2();
    void CreatePanel3();
    void CreatePanel4();
    void DescribeControls();
    void SetKeyboardOrder();
    void TakeDrops();
    // Offers a dropped file; of several dropped, says which one is taken.
    void TakeDropped(const QString& file, qsizetype count);
    void KeepOnScreen();
    // Shows `dialog`; false when it was cancelled, else its file name is the one chosen.
    bool Execute(FileDialogRequest& dialog);
    void RunCommand(const RunKind& kind);
    void RunSteps(const RunKind& kind);
    // Asks for the password again before an encode; false when the run must end here.
    bool PasswordConfirmed(const QString& password);
    // True when the user chose to stop the run.
    bool AskToStop();
    void EndRunWithError(const QString& text);
    void EndCancelledRun();
    void ShowTitle();
    void SetCommandsEnabled(bool enabled);
    // Puts the held captions into the panels and paints what is held back.
    void FlushRedraws();
    void ShowHeldCaptions();

    void ShowProgress(int percent) override;
    void ShowForeColor(const Colour& colour) override;
    void ShowBlock(const ByteString& sourceText, const ByteString& codedText) override;
    void ProcessEvents() override;

    bool running_ = false;
    bool coding_ = false; // inside the codec's run, where a run can be stopped
    bool askingToStop_ = false;
    bool stopRequested_ = false;
    std::optional<BusyCursor> busyCursor_;
    bool closeHeld_ = false;
    QString offered_; // the file offered since the last run, named in the title
    // Where the keyboard was before the information panel took it.
    QPointer<QWidget> focusBeforePanel_;
    // Pending events are handled between blocks, but not more often than this.
    Throttle eventPass_{std::chrono::milliseconds(4)};
    // The start of the last block's texts, formatted into the panels at most once a frame:
    // a panel is not painted more often, and most blocks of a run are never seen.
    ByteString heldSource_;
    ByteString heldCoded_;
    bool captionsHeld_ = false;
    Throttle captionFrame_{DisplayFrame};
};

} // namespace kalvero
