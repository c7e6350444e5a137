// The window's run over several files: files and folders dropped on a command or marked in the
// open dialog, coded into a folder or in place, with the scripted prompts.
#include "BlockCoding.h"
#include "BlockFileCodec.h"
#include "FaultyFileSystem.h"
#include "PasswordEncoding.h"
#include "RandomBytesHint.h"
#include "ScriptedPrompts.h"
#include "SilentObserver.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvero;
using kalvero::testing::PatternBytes;
using kalvero::testing::ReadBytes;
using kalvero::testing::WriteBytes;

namespace {

const QString Password = QStringLiteral("geheim");
const QString Overwrite = QStringLiteral("Datei dieses Namens existiert schon. Überschreiben?");
// The answers of the question where the results go, and of the in-place question.
enum Where { IntoFolder, InPlace, Cancel };
enum Sure { Yes, No };

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// What the codec alone makes of `input` under the test's password.
ByteString Coded(const ByteString& input, Direction direction, const QString& scratch) {
    const std::string in = Local(scratch + "/ref.in");
    const std::string out = Local(scratch + "/ref.out");
    WriteBytes(in, input);
    BlockFileCodec codec;
    SilentObserver observer;
    codec.OpenInput(in);
    codec.CreateOutput(out);
    (void)codec.RunBlocks(direction, PasswordBytes(Password.toStdString()), observer);
    const ByteString coded = ReadBytes(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return coded;
}

// What the window shows while it codes.
struct Sample {
    QString line;
    int progress;
};

} // namespace

class SeveralFilesWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::WindowFixture> window_;
    testing::FaultyFileSystem* files_ = nullptr; // the window's codec's
    std::unique_ptr<QTemporaryDir> scratch_;     // for the reference coding

    QString Path(const QString& name) const { return window_->Path(name); }
    TForm1& Form() { return window_->Form(); }
    ScriptedPrompts& Prompts() { return window_->Prompts(); }
    const ScriptedPrompts& Prompts() const { return window_->Prompts(); }
    QString Root() const { return Path(""); }

    void Write(const QString& name, const ByteString& bytes) {
        QVERIFY(QDir(Root()).mkpath(QFileInfo(Path(name)).path()));
        WriteBytes(Local(Path(name)), bytes);
    }
    ByteString Read(const QString& name) const { return ReadBytes(Local(Path(name))); }
    ByteString CodedFrom(const ByteString& input, bool encode) {
        return Coded(input, encode ? Direction::Encode : Direction::Decode, scratch_->path());
    }
    QPushButton& Command(bool encode) { return encode ? Form().SpeedButton1 : Form().SpeedButton2; }

    // Drops `names` on `target` as a file manager does: the drag enters, then the drop; the run
    // it starts comes from the event loop.
    bool Drop(QWidget& target, const QStringList& names) {
        QList<QUrl> urls;
        for (const QString& name : names) {
            urls.append(QUrl::fromLocalFile(Path(name)));
        }
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    }

    // The password typed, its repetition queued for an encode, then the run's end awaited.
    void Type(bool encode) {
        QTest::keyClicks(&Form().Edit1, Password);
        if (encode) {
            Prompts().QueuePassword(Password);
        }
    }
    void QueueFolder(const QString& name) {
        Prompts().QueueChoice(IntoFolder);
        Prompts().QueueFileName(Path(name));
    }
    bool Ended() const {
        return !Prompts().Asked().empty() && Prompts().Asked().back().kind == PromptKind::Message;
    }
    const PromptRecord& End() const { return Prompts().Asked().back(); }
    std::vector<const PromptRecord*> Asked(PromptKind kind) const {
        std::vector<const PromptRecord*> found;
        for (const PromptRecord& record : Prompts().Asked()) {
            if (record.kind == kind) {
                found.push_back(&record);
            }
        }
        return found;
    }
    QLabel* FileLine() { return Form().findChild<QLabel*>(QStringLiteral("fileInHand")); }

    // Samples the window at every write of an output.
    std::shared_ptr<std::vector<Sample>> Watch() {
        auto samples = std::make_shared<std::vector<Sample>>();
        files_->OnWrite([this, samples] {
            QLabel* line = FileLine();
            samples->push_back({line != nullptr && line->isVisible() ? line->text() : QString(),
                                Form().Fortschritt.value()});
        });
        return samples;
    }

    static void AddRunColumns() {
        QTest::addColumn<bool>("encode");
        QTest::newRow("encode") << true;
        QTest::newRow("decode") << false;
    }

  private slots:
    void init() {
        window_ = std::make_unique<testing::WindowFixture>();
        scratch_ = std::make_unique<QTemporaryDir>();
        QVERIFY(window_->FolderMade() && scratch_->isValid());
        auto files = std::make_unique<testing::FaultyFileSystem>();
        files_ = files.get();
        QVERIFY(window_->Open(std::move(files)));
    }

    void cleanup() {
        QCOMPARE(Prompts().Unanswered(), 0);
        QVERIFY(Prompts().Drained());
        QVERIFY(!Form().Running());
        // At rest again: no line, no bar, no busy cursor.
        QVERIFY(FileLine() == nullptr);
        QVERIFY(!Form().Fortschritt.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        files_ = nullptr;
        window_.reset();
        scratch_.reset();
    }

    // Files and a folder dropped on a command are coded into the folder chosen, the folder's
    // tree mirrored there; links and special files in the tree are skipped and named.
    void droppedFilesAndFolderIntoAFolder_data() { AddRunColumns(); }
    void droppedFilesAndFolderIntoAFolder() {
        QFETCH(bool, encode);
        const std::vector<std::pair<QString, ByteString>> inputs = {
            {"in/brief.txt", PatternBytes(70, 1)},
            {"in/archiv/a.bin", PatternBytes(2 * BlockSize + 5, 2)},
            {"in/archiv/leer.bin", {}},
            {"in/archiv/unter/b.bin", PatternBytes(10, 3)},
        };
        for (const auto& [name, bytes] : inputs) {
            Write(name, bytes);
        }
        QVERIFY(QFile::link(Path("in/archiv/a.bin"), Path("in/archiv/verweis")));
        QCOMPARE(::mkfifo(Local(Path("in/archiv/rohr")).c_str(), 0600), 0);
        // Named itself, a FIFO would hold the window in its open until someone writes to it.
        QCOMPARE(::mkfifo(Local(Path("in/leitung")).c_str(), 0600), 0);
        QVERIFY(QDir(Root()).mkdir("aus"));
        Type(encode);
        QueueFolder("aus");

        QVERIFY(Drop(Command(encode), {"in/brief.txt", "in/leitung", "in/archiv"}));
        QVERIFY(Prompts().Asked().empty()); // nothing asked inside the drop itself
        QTRY_VERIFY(Ended());

        for (const auto& [name, bytes] : inputs) {
            const QString output = QString(name).replace("in/", "aus/");
            QCOMPARE(Read(output), CodedFrom(bytes, encode));
            QCOMPARE(Read(name), bytes); // the inputs stay
        }
        QVERIFY(!QFileInfo::exists(Path("aus/archiv/verweis")));
        QVERIFY(!QFileInfo::exists(Path("aus/archiv/rohr")));
        QVERIFY(!QFileInfo::exists(Path("aus/leitung")));
        QCOMPARE(End().text, encode ? QString("4 Dateien verschlüsselt, 3 übersprungen.")
                                    : QString("4 Dateien entschlüsselt, 3 übersprungen."));
        for (const char* name : {"in/brief.txt", "in/archiv/unter/b.bin", "in/archiv/verweis",
                                 "in/archiv/rohr", "in/leitung"}) {
            QVERIFY2(End().detail.contains(Path(name)), qPrintable(End().detail));
        }
        QVERIFY(End().detail.contains("Übersprungen:"));
        QVERIFY(!End().detail.contains("Gescheitert"));
        // A decoded file that looks like random bytes is named under the question whether the
        // password was right: decoding these random bytes gives random bytes again.
        const QString hint = QString::fromUtf8(RandomBytesQuestion) + ":\n";
        QCOMPARE(End().detail.contains(hint), !encode);
        if (!encode) {
            QVERIFY(End().detail.section(hint, 1).contains(Path("aus/archiv/a.bin")));
        }
        // The password once (and its repetition), then one question where the results go.
        std::vector<PromptKind> kinds;
        for (const PromptRecord& record : Prompts().Asked()) {
            kinds.push_back(record.kind);
        }
        std::vector<PromptKind> expected = {PromptKind::Choice, PromptKind::Folder,
                                            PromptKind::Message};
        if (encode) {
            expected.insert(expected.begin(), PromptKind::Password);
        }
        QCOMPARE(kinds, expected);
        QCOMPARE(Asked(PromptKind::Folder).front()->detail, Path("in"));
    }

    // In place of the files only after a second question, whose default is no.
    void inPlaceAfterASecondQuestion_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("sure");
        QTest::addColumn<bool>("coded");
        QTest::newRow("in place, Ja") << int(InPlace) << int(Yes) << true;
        QTest::newRow("in place, Nein") << int(InPlace) << int(No) << false;
        QTest::newRow("Abbrechen") << int(Cancel) << -1 << false;
    }
    void inPlaceAfterASecondQuestion() {
        QFETCH(int, where);
        QFETCH(int, sure);
        QFETCH(bool, coded);
        const ByteString one = PatternBytes(BlockSize + 1, 4);
        const ByteString two = PatternBytes(33, 5);
        Write("ordner/eins.bin", one);
        Write("ordner/tief/zwei.bin", two);
        Type(true);
        Prompts().QueueChoice(where);
        if (sure >= 0) {
            Prompts().QueueChoice(sure);
        }
        QVERIFY(Drop(Form().SpeedButton1, {"ordner"}));
        QTRY_VERIFY(Prompts().Drained());
        QCoreApplication::processEvents();

        const auto choices = Asked(PromptKind::Choice);
        QCOMPARE(choices.size(), std::size_t(sure >= 0 ? 2 : 1));
        QCOMPARE(choices.front()->filters,
                 QStringList({"In einen Ordner …", "Anstelle der Dateien", "Abbrechen"}));
        if (sure >= 0) {
            QCOMPARE(choices.back()->filters, QStringList({"Ja", "Nein"}));
            QCOMPARE(choices.back()->preset, int(No));
        }
        QCOMPARE(Read("ordner/eins.bin"), coded ? CodedFrom(one, true) : one);
        QCOMPARE(Read("ordner/tief/zwei.bin"), coded ? CodedFrom(two, true) : two);
        QCOMPARE(
            QDir(Path("ordner")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"eins.bin", "tief"}));
        if (coded) {
            QVERIFY(Ended());
            QCOMPARE(End().text, QString("2 Dateien verschlüsselt."));
        } else {
            QVERIFY(Asked(PromptKind::Message).empty());
        }
    }

    // An existing output is replaced only after the overwrite question, which can answer for
    // all the files after it.
    void overwriteQuestionAnswersForAll_data() {
        QTest::addColumn<QList<int>>("answers"); // Ja, Ja alle, Nein alle, Nein
        QTest::addColumn<QList<bool>>("replaced");
        QTest::newRow("Ja, alle") << QList<int>{1} << QList<bool>{true, true, true};
        QTest::newRow("Nein, alle") << QList<int>{2} << QList<bool>{false, false, false};
        QTest::newRow("Ja, then Nein, alle") << QList<int>{0, 2} << QList<bool>{true, false, false};
        QTest::newRow("Nein, then Ja, Nein")
            << QList<int>{3, 0, 3} << QList<bool>{false, true, false};
    }
    void overwriteQuestionAnswersForAll() {
        QFETCH(QList<int>, answers);
        QFETCH(QList<bool>, replaced);
        const QStringList names = {"a.txt", "b.txt", "c.txt"};
        const ByteString old = ToByteString("alter inhalt");
        for (int i = 0; i < names.size(); ++i) {
            Write("in/" + names[i], PatternBytes(100, 10 + i));
            Write("aus/" + names[i], old);
        }
        Write("in/neu.txt", PatternBytes(5, 9)); // nothing there: never asked about
        Type(true);
        QueueFolder("aus");
        for (const int answer : answers) {
            Prompts().QueueChoice(answer);
        }
        // A question waits for the user, not for the run: no busy cursor over it.
        bool busyAtQuestion = false;
        Prompts().OnPrompt([&busyAtQuestion](const PromptRecord& record) {
            const QCursor* cursor = QApplication::overrideCursor();
            busyAtQuestion = busyAtQuestion || (record.text == Overwrite && cursor != nullptr &&
                                                cursor->shape() == Qt::WaitCursor);
        });
        QVERIFY(Drop(Form().SpeedButton1, {"in/a.txt", "in/b.txt", "in/neu.txt", "in/c.txt"}));
        QTRY_VERIFY(Ended());
        QVERIFY(!busyAtQuestion);

        const auto questions = Asked(PromptKind::Choice);
        QCOMPARE(questions.size(), std::size_t(1 + answers.size()));
        for (std::size_t i = 1; i < questions.size(); ++i) {
            QCOMPARE(questions[i]->text, Overwrite);
            QCOMPARE(questions[i]->filters, QStringList({"Ja", "Ja, alle", "Nein, alle", "Nein"}));
            QVERIFY(questions[i]->detail.startsWith(Path("aus/" + names[int(i) - 1])));
        }
        int kept = 0;
        for (int i = 0; i < names.size(); ++i) {
            const ByteString expected =
                replaced[i] ? CodedFrom(PatternBytes(100, 10 + i), true) : old;
            QCOMPARE(Read("aus/" + names[i]), expected);
            kept += replaced[i] ? 0 : 1;
        }
        QCOMPARE(Read("aus/neu.txt"), CodedFrom(PatternBytes(5, 9), true));
        const QString skipped = kept > 0 ? QString(", %1 übersprungen").arg(kept) : QString();
        QCOMPARE(End().text, QString("%1 %2 verschlüsselt%3.")
                                 .arg(4 - kept)
                                 .arg(4 - kept == 1 ? "Datei" : "Dateien", skipped));
    }

    // A link at an output's name in the folder chosen is what the output replaces, whatever it
    // leads to: it is asked about, and replaced on yes with its target left as it was.
    void aLinkAtAnOutputsNameIsAskedAbout() {
        Write("in/a.txt", PatternBytes(100, 4));
        Write("in/b.txt", PatternBytes(100, 5));
        QVERIFY(QDir().mkpath(Path("aus")) && QDir().mkpath(Path("woanders")));
        std::filesystem::create_directory_symlink(Local(Path("woanders")),
                                                  Local(Path("aus/a.txt")));
        std::filesystem::create_symlink("/dev/null", Local(Path("aus/b.txt")));
        Type(true);
        QueueFolder("aus");
        Prompts().QueueChoice(0); // Ja
        Prompts().QueueChoice(0); // Ja
        QVERIFY(Drop(Form().SpeedButton1, {"in/a.txt", "in/b.txt"}));
        QTRY_VERIFY(Ended());

        const auto questions = Asked(PromptKind::Choice);
        QCOMPARE(questions.size(), std::size_t(3));
        for (int i = 0; i < 2; ++i) {
            const QString name = i == 0 ? "aus/a.txt" : "aus/b.txt";
            QCOMPARE(questions[std::size_t(i) + 1]->text, Overwrite);
            QVERIFY(questions[std::size_t(i) + 1]->detail.startsWith(Path(name)));
            QVERIFY(!QFileInfo(Path(name)).isSymLink());
            QCOMPARE(Read(name), CodedFrom(PatternBytes(100, 4 + i), true));
        }
        QVERIFY(QDir(Path("woanders")).isEmpty());
        QCOMPARE(End().text, QString("2 Dateien verschlüsselt."));
    }

    // A file that cannot be coded is counted as failed and named; the others are coded.
    void filesThatFailAreNamedAndTheOthersCoded_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reported");
        QTest::newRow("write error at the second file") << "write"
                                                        << "2 Dateien verschlüsselt, 1 gescheitert."
                                                        << "b.bin";
        QTest::newRow("a folder where the output goes") << "folder"
                                                        << "2 Dateien verschlüsselt, 1 gescheitert."
                                                        << "aus/b.bin";
        QTest::newRow("the input's own folder as the output")
            << "own"
            << "0 Dateien verschlüsselt, 3 gescheitert."
            << "ist die Eingabe selbst";
        QTest::newRow("the output folder inside the input")
            << "inside"
            << "0 Dateien verschlüsselt, 1 gescheitert."
            << "liegt im Eingabeordner";
    }
    void filesThatFailAreNamedAndTheOthersCoded() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, reported);
        const QStringList names = {"a.bin", "b.bin", "c.bin"};
        for (int i = 0; i < names.size(); ++i) {
            Write("in/" + names[i], PatternBytes(50, 20 + i));
        }
        QVERIFY(QDir(Root()).mkpath("aus"));
        QVERIFY(QDir(Root()).mkpath("in/aus"));
        QString folder = "aus";
        QStringList dropped = {"in/a.bin", "in/b.bin", "in/c.bin"};
        if (fault == "write") {
            files_->FailAt(testing::Call::Write, 2, EIO);
        } else if (fault == "folder") {
            QVERIFY(QDir(Root()).mkpath("aus/b.bin"));
        } else if (fault == "own") {
            folder = "in";
        } else {
            folder = "in/aus";
            dropped = {"in"};
        }
        Type(true);
        QueueFolder(folder);
        QVERIFY(Drop(Form().SpeedButton1, dropped));
        QTRY_VERIFY(Ended());

        QCOMPARE(End().text, message);
        QVERIFY2(End().detail.contains("Gescheitert:\n"), qPrintable(End().detail));
        QVERIFY2(End().detail.contains(reported), qPrintable(End().detail));
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(Read("in/" + names[i]), PatternBytes(50, 20 + i)); // never changed
            const bool coded = (fault == "write" || fault == "folder") && i != 1;
            if (coded) {
                QCOMPARE(Read("aus/" + names[i]), CodedFrom(PatternBytes(50, 20 + i), true));
            } else if (fault != "folder" || i != 1) {
                QVERIFY(!QFileInfo::exists(Path("aus/" + names[i])));
            }
        }
        // Nothing half-written is left beside the outputs.
        QCOMPARE(QDir(Path("aus")).entryList(QDir::Files | QDir::Hidden).size(),
                 qsizetype(fault == "write" || fault == "folder" ? 2 : 0));
    }

    // The question where the results go names the first few files dropped, and how many more.
    void destinationQuestionNamesTheFirstFew_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        QTest::newRow("eight") << 8 << "datei-8.txt";
        QTest::newRow("thirty") << 30 << "… und 22 weitere";
    }
    void destinationQuestionNamesTheFirstFew() {
        QFETCH(int, count);
        QFETCH(QString, last);
        QStringList names;
        for (int i = 1; i <= count; ++i) {
            names.append(QString("datei-%1.txt").arg(i));
            Write(names.back(), PatternBytes(3, i));
        }
        Type(false);
        Prompts().QueueChoice(Cancel);
        QVERIFY(Drop(Form().SpeedButton2, names));
        QTRY_VERIFY(Prompts().Drained());
        QCoreApplication::processEvents();
        const QStringList lines = Asked(PromptKind::Choice).front()->detail.split('\n');
        QCOMPARE(lines.size(), qsizetype(std::min(count, 9)));
        QCOMPARE(lines.front(), Path("datei-1.txt"));
        QVERIFY2(lines.back().endsWith(last), qPrintable(lines.back()));
    }

    // Several files marked in the open dialog are one run, as if dropped.
    void severalFilesMarkedInTheOpenDialog() {
        Write("eins.txt", PatternBytes(10, 30));
        Write("zwei.txt", PatternBytes(20, 31));
        QVERIFY(QDir(Root()).mkdir("aus"));
        Type(false);
        Prompts().QueueFileNames({Path("eins.txt"), Path("zwei.txt")});
        QueueFolder("aus");
        QTest::mouseClick(&Form().SpeedButton2, Qt::LeftButton);
        QVERIFY(Ended());
        QVERIFY(Prompts().Asked().front().several);
        QCOMPARE(End().text, QString("2 Dateien entschlüsselt."));
        QCOMPARE(Read("aus/eins.txt"), CodedFrom(PatternBytes(10, 30), false));
        QCOMPARE(Read("aus/zwei.txt"), CodedFrom(PatternBytes(20, 31), false));
        QVERIFY(Asked(PromptKind::SaveFile).empty());
    }

    // The gauge follows all the bytes, and a line names the file in hand and its number.
    void gaugeAndLineFollowTheWholeRun() {
        const QStringList names = {"eins.bin", "zwei.bin", "drei.bin"};
        for (int i = 0; i < names.size(); ++i) {
            Write("in/" + names[i], PatternBytes(40 * BlockSize, 40 + i));
        }
        QVERIFY(QDir(Root()).mkdir("aus"));
        Type(false);
        QueueFolder("aus");
        const auto samples = Watch();
        int atEnd = -1;
        Prompts().OnPrompt([this, &atEnd](const PromptRecord& record) {
            if (record.kind == PromptKind::Message) {
                atEnd = Form().Fortschritt.isVisible() ? Form().Fortschritt.value() : -1;
            }
        });
        QVERIFY(Drop(Form().SpeedButton2, {"in/eins.bin", "in/zwei.bin", "in/drei.bin"}));
        QTRY_VERIFY(Ended());
        QCOMPARE(End().text, QString("3 Dateien entschlüsselt."));
        QCOMPARE(atEnd, 100);

        QVERIFY(!samples->empty());
        QVERIFY(
            std::is_sorted(samples->begin(), samples->end(), [](const Sample& a, const Sample& b) {
                return a.progress < b.progress;
            }));
        bool secondSeen = false;
        for (const Sample& sample : *samples) {
            for (int i = 0; i < names.size(); ++i) {
                // A long name is shortened in its middle.
                if (sample.line.startsWith(QString("Datei %1 von 3: ").arg(i + 1)) &&
                    sample.line.endsWith(names[i])) {
                    // Each file a third of the bytes.
                    QVERIFY2(
                        sample.progress >= 33 * i && sample.progress <= 34 * (i + 1),
                        qPrintable(QString("%1 at %2 %").arg(sample.line).arg(sample.progress)));
                    secondSeen = secondSeen || i == 1;
                }
            }
        }
        QVERIFY(secondSeen);
    }

    // The line that names the file in hand lies within the form and clear of every other
    // control, the grey bar and the emblem among them, at the usual font and when a larger
    // desktop font has grown the form; its text is the size of the form's other small line.
    void lineLiesClearOfTheOtherControls_data() {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("usual font") << 1.0;
        QTest::newRow("larger font") << 4.0 / 3;
    }
    void lineLiesClearOfTheOtherControls() {
        QFETCH(double, fontScale);
        const QFont usual = QApplication::font();
        QFont larger(QStringLiteral("Sans Serif"));
        larger.setPixelSize(static_cast<int>(std::lround(12 * fontScale)));
        QApplication::setFont(larger);
        auto files = std::make_unique<testing::FaultyFileSystem>();
        files_ = files.get();
        const bool opened = window_->Open(std::move(files));
        QApplication::setFont(usual);
        QVERIFY(opened);
        QCOMPARE(Form().width() > 565, fontScale > 1);

        Write("in/eine-datei-mit-einem-recht-langen-namen.bin", PatternBytes(4 * BlockSize, 1));
        Write("in/zwei.bin", PatternBytes(4 * BlockSize, 2));
        QVERIFY(QDir(Root()).mkdir("aus"));
        Type(false);
        QueueFolder("aus");
        QStringList overlaps;
        bool seen = false;
        files_->OnWrite([this, &overlaps, &seen] {
            const QLabel* line = FileLine();
            if (line == nullptr || !line->isVisible()) {
                return;
            }
            seen = true;
            if (!Form().rect().contains(line->geometry())) {
                overlaps.append("the form's edge");
            }
            for (QWidget* control : Form().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (control != line && control->isVisible() &&
                    control->geometry().intersects(line->geometry())) {
                    overlaps.append(control->accessibleName());
                }
            }
            if (line->font().pixelSize() != Form().Label2.font().pixelSize()) {
                overlaps.append("a font of another size");
            }
        });
        QVERIFY(Drop(Form().SpeedButton2,
                     {"in/eine-datei-mit-einem-recht-langen-namen.bin", "in/zwei.bin"}));
        QTRY_VERIFY(Ended());
        QVERIFY(seen);
        overlaps.removeDuplicates();
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(", ")));
    }

    // "Lauf abbrechen?" stops the run at the next block: the files coded stay, the file in
    // hand stays as it was, the later ones are untouched.
    void stopLeavesTheFileInHandUnchanged_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("into a folder") << false;
        QTest::newRow("in place") << true;
    }
    void stopLeavesTheFileInHandUnchanged() {
        QFETCH(bool, inPlace);
        const QStringList names = {"eins.bin", "zwei.bin", "drei.bin"};
        for (int i = 0; i < names.size(); ++i) {
            Write("in/" + names[i], PatternBytes(40 * BlockSize, 50 + i));
        }
        QVERIFY(QDir(Root()).mkdir("aus"));
        Type(true);
        if (inPlace) {
            Prompts().QueueChoice(InPlace);
            Prompts().QueueChoice(Yes);
        } else {
            QueueFolder("aus");
        }
        Prompts().QueueAnswer(Answer::Yes);
        // Asked while the second file is being written.
        bool asked = false;
        files_->OnWrite([this, &asked] {
            if (!asked && FileLine()->text().startsWith("Datei 2 von 3")) {
                asked = true;
                QTest::keyClick(&Form(), Qt::Key_Escape);
            }
        });
        // In the end the gauge shows the files done, none of the one left as it was.
        int atStop = -1;
        int atEnd = -1;
        Prompts().OnPrompt([this, &atStop, &atEnd](const PromptRecord& record) {
            (record.kind == PromptKind::Question ? atStop : atEnd) = Form().Fortschritt.value();
        });
        QVERIFY(Drop(Form().SpeedButton1, {"in/eins.bin", "in/zwei.bin", "in/drei.bin"}));
        QTRY_VERIFY(Ended());

        QVERIFY(asked);
        QCOMPARE(Asked(PromptKind::Question).front()->text, QString("Lauf abbrechen?"));
        QVERIFY2(atStop >= 33 && atEnd == 33,
                 qPrintable(QString("%1 % at the stop, %2 % at the end").arg(atStop).arg(atEnd)));
        QCOMPARE(End().text, QString("abgebrochen – 1 Datei verschlüsselt. „%1“ bleibt "
                                     "unverändert. Die übrigen Dateien sind nicht angefasst.")
                                 .arg(Path("in/zwei.bin")));
        const QString first = inPlace ? "in/eins.bin" : "aus/eins.bin";
        QCOMPARE(Read(first), CodedFrom(PatternBytes(40 * BlockSize, 50), true));
        for (int i = 1; i < names.size(); ++i) {
            QCOMPARE(Read("in/" + names[i]), PatternBytes(40 * BlockSize, 50 + i));
        }
        QCOMPARE(QDir(Path("aus")).entryList(QDir::Files | QDir::Hidden),
                 inPlace ? QStringList() : QStringList({"eins.bin"}));
        QCOMPARE(QDir(Path("in")).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"drei.bin", "eins.bin", "zwei.bin"}));
    }
};

QTEST_MAIN(SeveralFilesWindowTest)
#include "SeveralFilesWindowTest.moc"
