/*
 * Codes a list of inputs, folders among them, in one run and reports on them in one box.
 * AskDestination comes first and keeps the inputs and the output folder; Code then plans all steps
 * and codes file by file; ShowEnd tells the outcome from the counts and texts gathered on the way.
 * The object is itself the codec's observer: it turns the bytes of each block into a share of the
 * whole run and passes the block on to the window. A file that fails is noted and the run goes on,
 * while a stop ends it.
 */
#include "SeveralFilesRun.h"

#include "ErrorText.h"
#include "FileError.h"
#include "FileNamesShown.h"
#include "FontScale.h"
#include "Fonts.h"
#include "OutputRules.h"
#include "ProgressPercent.h"
#include "RandomBytesHint.h"
#include "RunStopped.h"
#include "RunSummary.h"
#include "TreeWalk.h"
#include "VisibleText.h"
#include "WindowTexts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace kalvero {

namespace {

const QString Title = QString::fromUtf8(ApplicationTitle);
// How many of the names dropped the question where the results go shows.
constexpr qsizetype NamesAsked = 8;
// The answers to the question where the results go, to the in-place question and to the
// overwrite question; Escape's is the last of each.
enum Destination { IntoFolder, InPlace, Cancel };
// The values are positions in the button lists given to AskChoice, so buttons and enumerators must
// stay in the same order.
enum Sure { Sure, NotSure };
enum OverwriteAnswer { Yes, YesToAll, NoToAll, No };

// A path as the boxes show it; the messages built with Quoted are shown as they are.
QString Shown(const std::string& path) {
    return QString::fromStdString(VisibleText(path));
}

// The normal cursor over a question for as long as it lives: the run waits for the user.
class NormalCursor {
  public:
    NormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~NormalCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor twice and so take away one that was set elsewhere.
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

QString Lines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The label is a member here and also a child of the form. This object must be destroyed before
// the form, which would otherwise delete the label itself.
SeveralFilesRun::SeveralFilesRun(Prompts& prompts, BlockFileCodec& codec, CodecObserver& window,
                                 QWidget& form, double formScale, Direction direction)
    : prompts_(prompts), codec_(codec), window_(window), direction_(direction), line_(&form) {
    // Under the dedication, ending where it ends, left of the grey bar: free at rest. The
    // small text of the line on the secrecy of correspondence.
    line_.setObjectName(QStringLiteral("fileInHand"));
    line_.setGeometry(ScaledPlace(QRect(24, 306, 349, 20), formScale));
    // At a scale of 1.5 the 11 becomes 16.5 and is rounded to 17.
    line_.setFont(ArialFont(static_cast<int>(std::lround(11 * formScale))));
    line_.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A file name may hold "<b>"; as plain text it is shown and not read as markup.
    line_.setTextFormat(Qt::PlainText);
    line_.setAccessibleName(QStringLiteral("Datei in Arbeit"));
    line_.hide();
}

SeveralFilesRun::~SeveralFilesRun() = default;

// False means the user backed out and Code must not be called. The list must not be empty, since
// the folder dialog opens at the first input's folder.
bool SeveralFilesRun::AskDestination(const QStringList& inputs) {
    inputs_ = inputs;
    const bool encode = direction_ == Direction::Encode;
    // The first few names: a box with hundreds of lines would not fit the screen.
    QStringList named;
    for (qsizetype index = 0; index < inputs.size() && index < NamesAsked; ++index) {
        named.append(ShownName(inputs[index]));
    }
    // Ten files give eight names and "… und 2 weitere".
    if (inputs.size() > NamesAsked) {
        named.append(QStringLiteral("… und %1 weitere").arg(inputs.size() - NamesAsked));
    }
    const int where =
        prompts_.AskChoice(Title,
                           encode ? QStringLiteral("Wohin sollen die verschlüsselten Dateien?")
                                  : QStringLiteral("Wohin sollen die entschlüsselten Dateien?"),
                           Lines(named),
                           {QStringLiteral("In einen Ordner …"),
                            QStringLiteral("Anstelle der Dateien"), QStringLiteral("Abbrechen")},
                           IntoFolder);
    if (where == IntoFolder) {
        FileDialogRequest dialog{FileDialogKind::Folder,
                                 encode ? QStringLiteral("ordner für die verschlüsselten "
                                                         "dateien wählen..")
                                        : QStringLiteral("ordner für die entschlüsselten "
                                                         "dateien wählen.."),
                                 {},
                                 {},
                                 QFileInfo(inputs.front()).absolutePath()};
        const std::optional<QString> folder = prompts_.AskFileName(dialog);
        if (!folder) {
            return false;
        }
        // From here on a set outputFolder_ means into that folder and an unset one means in place;
        // Code, CodeFile and the plan all go by it.
        outputFolder_ = LocalPath(*folder);
        return true;
    }
    if (where != InPlace) {
        return false;
    }
    // The old contents are gone once replaced: no is the default.
    return prompts_.AskChoice(
               Title,
               encode ? QStringLiteral("Jede Datei wird durch ihre verschlüsselte Fassung "
                                       "ersetzt. Wirklich?")
                      : QStringLiteral("Jede Datei wird durch ihre entschlüsselte Fassung "
                                       "ersetzt. Wirklich?"),
               Lines(named), {QStringLiteral("Ja"), QStringLiteral("Nein")}, NotSure) == Sure;
}

// The plan is made in full before the first file is coded, because the progress and the "Datei 1
// von 12" line need the totals from the start.
void SeveralFilesRun::Code(std::span<const std::uint8_t> password) {
    SeveralFilesRequest request;
    for (const QString& input : inputs_) {
        request.inputs.push_back(LocalPath(input));
    }
    request.outputFolder = outputFolder_;
    request.recursive = true;
    FilePlan plan;
    try {
        // Only the texts are kept here. The numbers come from plan.skipped and plan.failed below,
        // so calling Skipped or Failed instead would count these inputs twice.
        plan = PlanSeveralFiles(request, [this](Remark remark, const std::string& text) {
            (remark == Remark::Error  ? failedTexts_
             : remark == Remark::Skip ? skippedTexts_
                                      : notes_)
                .append(QString::fromStdString(text));
        });
    } catch (const PlanRefused& refused) {
        failedTexts_.append(QString::fromStdString(refused.what()));
        ++failed_;
        return;
    }
    skipped_ += plan.skipped;
    failed_ += plan.failed;
    for (const PlannedStep& step : plan.steps) {
        if (step.kind == PlannedStep::Kind::File) {
            ++files_;
            // A size below zero, as for a named input that is no regular file, adds nothing; it
            // would otherwise lower the total.
            whole_ += std::max<std::int64_t>(step.size, 0);
        }
    }
    try {
        TreeWalk walk(outputFolder_, [this](const std::string& text) { Failed(text); });
        CodeSteps(plan, walk, password);
        failed_ += walk.Finish();
    } catch (const FileError& error) {
        Failed(GermanErrorText(error));
    }
    line_.hide();
}

void SeveralFilesRun::CodeSteps(const FilePlan& plan, TreeWalk& walk,
                                std::span<const std::uint8_t> password) {
    // Counts files only, as files_ does, while index also runs over folders: after one folder and
    // two files it is 2, not 3.
    int number = 0;
    for (std::size_t index = 0; index < plan.steps.size() && !stopped_; ++index) {
        const PlannedStep& step = plan.steps[index];
        const bool reachable = walk.GoTo(step, failed_);
        if (step.kind == PlannedStep::Kind::Folder) {
            if (!walk.Enter(index, step, reachable)) {
                ++failed_;
            }
            continue;
        }
        ShowFile(++number, step.input);
        // ShowBlock moves done_ while the file is coded, so it is set outright afterwards. With
        // 300 bytes done and a file of 100, a stop after 40 goes from 340 back to 300; a file
        // coded, skipped or failed ends at 400, so the bar still reaches the end.
        const std::int64_t before = done_;
        const std::int64_t after = done_ + std::max<std::int64_t>(step.size, 0);
        if (!reachable) {
            ++failed_; // below a folder that is lost, which has been said
        } else {
            CodeFile(step, walk, password);
        }
        // A stop leaves the file in hand as it was: none of its bytes are done.
        done_ = stopped_ ? before : after;
        window_.ShowProgress(ProgressPercent(done_, whole_));
    }
}

void SeveralFilesRun::CodeFile(const PlannedStep& step, TreeWalk& walk,
                               std::span<const std::uint8_t> password) {
    try {
        window_.ProcessEvents(); // a stop asked for between two files
    } catch (const RunStopped&) {
        // inHand_ stays empty here, so ShowEnd names no file as left unchanged.
        stopped_ = true;
        return;
    }
    if (step.parent == PlannedStep::Named && step.size < 0) {
        // The window would wait in a FIFO's open and read a device without end.
        Skipped(Quoted(step.input) + " ist keine gewöhnliche Datei und wird übersprungen.");
        return;
    }
    // Checked only with an output folder: in place, the output is meant to replace the input.
    if (outputFolder_ && OutputIsTheInput(step.input, step.output)) {
        Failed(Quoted(step.output) + " ist die Eingabe selbst; dafür gibt es „Anstelle der "
                                     "Dateien“.");
        return;
    }
    // In place, the user has already agreed to the replacing in AskDestination, so MayWrite asks
    // nothing more.
    bool replacing = !outputFolder_;
    if (!MayWrite(step, replacing)) {
        return;
    }
    std::optional<FileDescriptor> input = walk.OpenFile(step);
    if (!input) {
        ++failed_; // said by the walk
        return;
    }
    try {
        // Release hands the descriptor over to the codec. From here on the handlers below must
        // have the codec close its files before the next one is adopted.
        codec_.AdoptInput(input->Release(), step.input);
        CreateOutput(step, walk, replacing);
        // The codec reports to this object and not to the window, so that ShowBlock can count the
        // bytes over all the files.
        const RunOutcome outcome =
            codec_.RunBlocks(direction_, password, *this, codec_.UsefulThreads(DefaultThreads));
        if (outcome == RunOutcome::Incomplete) {
            Failed(IncompleteOutputText(step.output));
            return;
        }
    } catch (const RunStopped&) {
        codec_.CloseFiles();
        stopped_ = true;
        inHand_ = step.input;
        return;
    } catch (const FileError& error) {
        codec_.CloseFiles();
        Failed(RunFailureText(error, step.output, codec_.OutputWrittenDirectly()));
        return;
    }
    Coded(step);
}

void SeveralFilesRun::CreateOutput(const PlannedStep& step, TreeWalk& walk, bool replacing) {
    OutputRules rules;
    // Refuse covers the time since MayWrite looked: an output that has turned up in between has
    // nobody's consent.
    rules.existing = replacing ? ExistingOutput::Replace : ExistingOutput::Refuse;
    rules.reader = FifoReader::MustBeThere;
    rules.terminal = TerminalOutputFor(direction_);
    const auto [folder, name] = walk.OutputPlace(step);
    if (folder >= 0) {
        codec_.CreateOutputAt(folder, name, step.output, rules);
    } else {
        codec_.CreateOutput(step.output, rules);
    }
}

void SeveralFilesRun::Coded(const PlannedStep& step) {
    ++coded_;
    codedNames_.append(Shown(step.input));
    if (DecodedOutputLooksLikeRandomBytes(direction_, codec_.OutputWrittenDirectly(),
                                          step.output)) {
        randomLooking_.append(Shown(step.output));
    }
}

// Decides whether the step may write, and sets replacing once the user has given up the existing
// output. A plain yes or no holds for this file only; the answers for all are kept in consent_ and
// end the asking.
bool SeveralFilesRun::MayWrite(const PlannedStep& step, bool& replacing) {
    // Into the output folder each output is made in its open folder, a link at its name replaced.
    if (replacing || !OutputNeedsConsent(step.output, LinkAtName::Replaced)) {
        return true;
    }
    if (consent_ == Consent::Ask) {
        const NormalCursor asking;
        // Undoes the encoding of LocalPath, since OverwriteDetails takes a Qt name to look the
        // file up.
        const QString output = QFile::decodeName(QByteArray::fromStdString(step.output));
        switch (prompts_.AskChoice(Title, QString::fromUtf8(OverwriteQuestion),
                                   OverwriteDetails(output),
                                   {QStringLiteral("Ja"), QStringLiteral("Ja, alle"),
                                    QStringLiteral("Nein, alle"), QStringLiteral("Nein")},
                                   Yes)) {
        case Yes:
            replacing = true;
            return true;
        case YesToAll:
            // Leaves the switch without returning, so the checks below apply the answer to this
            // file as to the later ones.
            consent_ = Consent::All;
            break;
        case NoToAll:
            consent_ = Consent::None;
            break;
        default:
            Skipped(Quoted(step.output) + " wurde nicht überschrieben.");
            return false;
        }
    }
    if (consent_ == Consent::None) {
        Skipped(Quoted(step.output) + " wurde nicht überschrieben.");
        return false;
    }
    replacing = true;
    return true;
}

void SeveralFilesRun::ShowFile(int number, const std::string& input) {
    const QString text = QStringLiteral("Datei %1 von %2: ").arg(number).arg(files_);
    const QFontMetrics metrics(line_.font());
    // The name gets the width the counter leaves and is cut in the middle, which keeps its start
    // and its ending readable.
    line_.setText(text + metrics.elidedText(Shown(input), Qt::ElideMiddle,
                                            line_.width() - metrics.horizontalAdvance(text)));
    line_.show();
    // Paints at once; a mere update would wait for the event loop, which does not run while a file
    // is being coded.
    line_.repaint();
}

void SeveralFilesRun::Failed(const std::string& text) {
    ++failed_;
    failedTexts_.append(QString::fromStdString(text));
}

void SeveralFilesRun::Skipped(const std::string& text) {
    ++skipped_;
    skippedTexts_.append(QString::fromStdString(text));
}

void SeveralFilesRun::ShowEnd() {
    const QString doneAs = QString::fromStdString(CodedAsText(direction_));
    QString text =
        QString::fromStdString(SummaryText(CodedAsText(direction_), coded_, skipped_, failed_));
    if (stopped_) {
        text = QStringLiteral("abgebrochen – ") + text +
               (inHand_.empty() ? QString()
                                : QStringLiteral(" %1 bleibt unverändert.")
                                      .arg(QString::fromStdString(Quoted(inHand_)))) +
               QStringLiteral(" Die übrigen Dateien sind nicht angefasst.");
    }
    QStringList report;
    // An empty list gets no heading, so the report holds only the sections that apply.
    const auto section = [&report](const QString& heading, const QStringList& lines) {
        if (!lines.isEmpty()) {
            report.append(heading + QStringLiteral(":\n") + Lines(lines));
        }
    };
    // Works on a copy with its first letter raised, as "abc" to "Abc". The text must not be empty,
    // since front() needs a character.
    section(QString(doneAs).replace(0, 1, doneAs.front().toUpper()), codedNames_);
    section(QStringLiteral("Übersprungen"), skippedTexts_);
    section(QStringLiteral("Gescheitert"), failedTexts_);
    section(QStringLiteral("Hinweise"), notes_);
    section(QString::fromUtf8(RandomBytesQuestion), randomLooking_);
    prompts_.ShowReport(Title, text, report.join(QStringLiteral("\n\n")));
}

void SeveralFilesRun::ShowProgress(int) {
    // The share of all the bytes, from the blocks coded.
}

void SeveralFilesRun::ShowForeColor(const Colour& colour) {
    window_.ShowForeColor(colour);
}

void SeveralFilesRun::ShowBlock(const ByteString& sourceText, const ByteString& codedText) {
    // Counts source bytes, the same measure as the planned sizes in whole_; coded sizes could
    // differ and spoil the share.
    done_ += static_cast<std::int64_t>(sourceText.size());
    window_.ShowProgress(ProgressPercent(done_, whole_));
    window_.ShowBlock(sourceText, codedText);
}

void SeveralFilesRun::ProcessEvents() {
    // The window may throw RunStopped from here; it passes through the codec's RunBlocks and is
    // caught in CodeFile.
    window_.ProcessEvents();
}

} // namespace kalvero
