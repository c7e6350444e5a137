// The main window: the password field, the two commands, the progress bar, the two panels with
// the last block and the information panel; it watches the codec's runs as their observer.
#pragma once

#include "BlockFileCodec.h"
#include "CodecObserver.h"
#include "Emblem.h"
#include "FontScale.h"
#include "Gauge.h"
#include "Panel.h"
#include "PasswordField.h"
#include "Prompts.h"
#include "SecretMemory.h"
#include "Throttle.h"
#include "WindowTexts.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace kalvero {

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
    // The run a file manager's action starts for the offered file: the password is asked first
    // (twice when encoding, as the field would be), then the run goes on as after a click on
    // the command, with the file offered.
    void StartOfferedRun(Direction direction);

  private:
    Prompts& prompts_;
    BlockFileCodec& codec_;

  public:
    // The controls in the order of their creation, which is also their stacking order. Their
    // names are the form's own, kept so that the form's description and the code read alike.
    QPushButton SpeedButton1{this}; // "datei codieren": starts the encode run
    Emblem Image1{this};            // the makers' emblem; a click opens the information panel
    QLabel Label2{this};            // the line on the secrecy of correspondence (art. 10 GG)
    QLabel Label3{this};            // the dedication to all who keep their files to themselves
    QLabel Label4{this};            // the vertical grey bar
    QPushButton SpeedButton2{this}; // "datei decodieren": starts the decode run
    QLabel Label5{this};            // the red square in the top-left corner
    QLabel Label1{this};            // "hier paßword eingeben: ", the password field's caption
    PasswordField Edit1{this};      // the password, its characters masked
    Panel Panel1{this};             // the strip along the bottom edge that holds the gauge
    Gauge Fortschritt{&Panel1};     // how much of the input a run has read, in percent
    Panel Panel2{this};             // the start of the last block's plain text
    Panel Panel3{this};             // the start of the last block's coded text
    Panel Panel4{this};             // the information panel, hidden until the emblem is clicked
    QLabel Label6{&Panel4};         // the information panel's red bar
    QLabel Label7{&Panel4};         // the authors' line with the year 1998
    QLabel Label8{&Panel4};         // what the program is: it codes and decodes files
    QLabel Label9{&Panel4};         // what the coding protects against and what not
    QPushButton Button1{&Panel4};   // "aha !": closes the information panel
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
    // A change of the desktop's font scales the form anew.
    bool event(QEvent* event) override;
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
    void FollowDesktopFont();
    // Offers a dropped file; of several dropped, says which one is taken.
    void TakeDropped(const QString& file, qsizetype count);
    // One file dropped on a command runs it with the file offered; several, or a folder, run
    // it over them all.
    void TakeDroppedOnCommand(const RunKind& kind, const QStringList& files);
    void KeepOnScreen();
    // Shows `dialog`; false when it was cancelled, else its file name is the one chosen.
    bool Execute(FileDialogRequest& dialog);
    // The run of a command; over `dropped` when files were dropped on it, else through its
    // dialogs.
    void RunCommand(const RunKind& kind, const QStringList& dropped = {});
    // After an encode, the decode offers the file just made as its input and a name that is
    // still free for its output, so that accepting what is offered never replaces a coded file.
    void OfferWhatTheLastEncodeMade(const RunKind& kind);
    // A run's output as chosen: its name, and whether the file there was agreed to be replaced.
    struct ChosenOutput {
        QString name;
        bool replacing;
    };
    // The steps of one run: the input, the password, the output, the coding, the end message.
    void RunSteps(const RunKind& kind);
    // The open dialog, in which several files may be marked: the files chosen, or none when it
    // was cancelled or the one input chosen cannot be read here.
    std::optional<QStringList> ChooseInputs();
    // The password field's text as the run's bytes, in locked pages of their own for as long
    // as the run codes; throws PasswordError for one the codec cannot take.
    LockedBytes TypedPassword() const;
    // The password, where the results go, the coding of each file, the end message.
    void RunSeveralFiles(const RunKind& kind, const QStringList& inputs);
    // The save dialog and, for an existing file, the overwrite question; none when either
    // ended the run.
    std::optional<ChosenOutput> ChooseOutput(Direction direction);
    bool ReplaceConfirmed(const QString& output, Direction direction);
    void ShowRunStarting(const RunKind& kind);
    // Codes the open input into `output`; none when the run failed or was stopped, which has
    // then been said.
    std::optional<RunOutcome> CodeInto(const ChosenOutput& output, Direction direction,
                                       std::span<const std::uint8_t> password);
    void EndFailedRun(const std::exception& error, const ChosenOutput& output);
    // The end message, or the error of an incomplete output.
    void ShowRunEnded(const RunKind& kind, const ChosenOutput& output, RunOutcome outcome);
    // Asks for the password again before an encode, unless it was asked before the run began;
    // false when the run must end here.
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
    // The password in the field was asked for, and again, before this run's first dialog.
    bool passwordRepeated_ = false;
    QString offered_; // the file offered since the last run, named in the title
    // What the last run, when it was an encode, read and made: the next decode offers them.
    struct EncodedFile {
        QString input;
        QString coded;
    };
    std::optional<EncodedFile> lastEncoded_;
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
    // The form as drawn, shown at the desktop font's scale.
    std::optional<DrawnForm> drawn_;
};

} // namespace kalvero
