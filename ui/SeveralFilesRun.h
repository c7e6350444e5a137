// A run of the window over several files or folders: where the results go asked once, each file
// coded through the codec as the command line's several-files forms code it, the gauge over all
// the bytes, a line naming the file in hand, and one end message with what became of each.
#pragma once

#include "BlockCoding.h"
#include "BlockFileCodec.h"
#include "ByteString.h"
#include "CodecObserver.h"
#include "Prompts.h"
#include "SeveralFilesPlan.h"

#include <QLabel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kalvero {

class TreeWalk;

class SeveralFilesRun final : private CodecObserver {
  public:
    // `window` watches each file's blocks (the bar and its colours, the two strips, event
    // handling; a stop it throws as RunStopped ends the run at the next block); `form` holds the
    // line that names the file in hand, placed as the form's own controls, which have grown by
    // `formScale`. All must outlive the run.
    SeveralFilesRun(Prompts& prompts, BlockFileCodec& codec, CodecObserver& window, QWidget& form,
                    double formScale, Direction direction);
    ~SeveralFilesRun() override;
    SeveralFilesRun(const SeveralFilesRun&) = delete;
    SeveralFilesRun& operator=(const SeveralFilesRun&) = delete;

    // Asks where the results of `inputs` go: into a folder chosen then, which mirrors the
    // folders among them, or in place of the files after a second question. False when the
    // user chose neither.
    [[nodiscard]] bool AskDestination(const QStringList& inputs);
    // Codes each file under `password`. A file that fails is said in the end and the others go
    // on; a stop leaves the file in hand as it was and the later ones untouched.
    void Code(std::span<const std::uint8_t> password);
    // The end message: how many files were coded, skipped and failed, the names in its report.
    void ShowEnd();

  private:
    enum class Consent { Ask, All, None };

    void CodeSteps(const FilePlan& plan, TreeWalk& walk, std::span<const std::uint8_t> password);
    // Codes the file of `step`, or says why not.
    void CodeFile(const PlannedStep& step, TreeWalk& walk, std::span<const std::uint8_t> password);
    // Whether the output of `step` may be written: asked of the user when something stands
    // there, with answers for all the files after it.
    bool MayWrite(const PlannedStep& step, bool& replacing);
    // The output of `step` at its place in the walk; a FIFO there must have its reader.
    void CreateOutput(const PlannedStep& step, TreeWalk& walk, bool replacing);
    // Counts the file of `step` as coded and notes a decoded output that looks random.
    void Coded(const PlannedStep& step);
    void ShowFile(int number, const std::string& input);
    void Failed(const std::string& text);
    void Skipped(const std::string& text);

    void ShowProgress(int percent) override;
    void ShowForeColor(const Colour& colour) override;
    void ShowBlock(const ByteString& sourceText, const ByteString& codedText) override;
    void ProcessEvents() override;

    Prompts& prompts_;
    BlockFileCodec& codec_;
    CodecObserver& window_;
    Direction direction_;
    QLabel line_; // "Datei 3 von 12: …", only while the run lasts
    QStringList inputs_;
    std::optional<std::string> outputFolder_; // none: in place
    Consent consent_ = Consent::Ask;
    int files_ = 0;
    std::int64_t whole_ = 0;
    std::int64_t done_ = 0; // bytes of all files so far, the one in hand included
    bool stopped_ = false;
    std::string inHand_; // the file being coded when the run was stopped
    int coded_ = 0;
    int skipped_ = 0;
    int failed_ = 0;
    QStringList codedNames_;
    QStringList skippedTexts_;
    QStringList failedTexts_;
    QStringList notes_;
    QStringList randomLooking_; // decoded outputs whose start looks like random bytes
};

} // namespace kalvero
