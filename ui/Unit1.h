// The main window: the password field, the two commands, the progress bar, the two panels with
// the last block and the information panel; it watches the codec's runs as their observer.
#pragma once

#include "BlockFileCodec.h"
#include "CodecObserver.h"
#include "TApplication.h"
#include "TButton.h"
#include "TEdit.h"
#include "TFileDialog.h"
#include "TForm.h"
#include "TGauge.h"
#include "TImage.h"
#include "TLabel.h"
#include "TPanel.h"
#include "TSpeedButton.h"
#include "Throttle.h"

#include <chrono>

namespace kalvero {

inline constexpr const char* ApplicationTitle = "Kalvero 2000";
// The caption ends in the short version: "kalvero 2000          V 1.7".
inline constexpr const char* FormCaptionName = "kalvero 2000          V ";

class TForm1 : public TForm, private CodecObserver {
  public:
    // `application` and `codec` must outlive the window.
    TForm1(TApplication& application, BlockFileCodec& codec);

    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Image1Click();
    void Button1Click();

    // True from a click on a command until its run has ended.
    bool Running() const { return running_; }
    // Makes `file` the open dialog's file name, so that the next run offers it as its input.
    void OfferInput(const QString& file);

  private:
    TApplication& application_;
    BlockFileCodec& codec_;

  public:
    // The controls in the order of their creation, which is also their stacking order.
    TSpeedButton SpeedButton1{this};
    TImage Image1{this};
    TLabel Label2{this};
    TLabel Label3{this};
    TLabel Label4{this};
    TSpeedButton SpeedButton2{this};
    TLabel Label5{this};
    TLabel Label1{this};
    TEdit Edit1{this};
    TPanel Panel1{this};
    TGauge Fortschritt{&Panel1};
    TPanel Panel2{this};
    TPanel Panel3{this};
    TPanel Panel4{this};
    TLabel Label6{&Panel4};
    TLabel Label7{&Panel4};
    TLabel Label8{&Panel4};
    TLabel Label9{&Panel4};
    TButton Button1{&Panel4};
    TOpenDialog OpenDialog1{application_.Dialogs()};
    TSaveDialog SaveDialog1{application_.Dialogs()};

  protected:
    bool CloseQuery() override;
    void showEvent(QShowEvent* event) override;

  private:
    struct RunKind;
    static const RunKind EncodeRun;
    static const RunKind DecodeRun;

    void CreateControls();
    void DescribeControls();
    void TakeDrops();
    void KeepOnScreen();
    void RunCommand(const RunKind& kind);
    void RunSteps(const RunKind& kind);
    void EndRunWithError(const QString& text);
    void SetCommandsEnabled(bool enabled);
    // Puts the held captions into the panels and paints what is held back.
    void FlushRedraws();
    void ShowHeldCaptions();

    void ShowProgress(int percent) override;
    void ShowForeColor(const Colour& colour) override;
    void ShowBlock(const ByteString& sourceText, const ByteString& codedText) override;
    void ProcessEvents() override;

    bool running_ = false;
    bool closeHeld_ = false;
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
