// The real window driven through the scripted prompts: its runs, failures and controls.
#include "BlockCaption.h"
#include "BlockFileCodec.h"
#include "ErrorText.h"
#include "FaultyFileSystem.h"
#include "FileSystem.h"
#include "GermanQtTexts.h"
#include "PasswordEncoding.h"
#include "ScriptedPrompts.h"
#include "SilentObserver.h"
#include "Unit1.h"
#include "WidgetPrompts.h"
#include "WindowCommandLine.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace kalvero;

namespace {

// The window's texts, which the tests compare letter by letter, capitals included. The umlauts
// stand in the source as they are, so it must be read as UTF-8.
const QString EncodeEnd = QStringLiteral("verschlüsselung beendet!");
const QString DecodeEnd = QStringLiteral("entschlüsselung beendet");
const QString Overwrite = QStringLiteral("Datei dieses Namens existiert schon. Überschreiben?");
const QStringList FileFilter = {"alle dateien (*)", "textdateien (*.txt)"};

// A file that cannot be opened reads as empty, so comparing it with expected bytes fails in the
// usual way instead of needing a check of its own.
ByteString ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    return ByteString(data.begin(), data.end());
}

void WriteBytes(const QString& path, const ByteString& bytes) {
    QFile file(path);
    // QVERIFY returns from this helper only. The test that called it is marked as failed but goes
    // on with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Several blocks with zero bytes, line breaks and every other byte value in them.
ByteString SampleText(std::size_t length) {
    ByteString text(length);
    // A linear congruential generator with a fixed start: the same length gives the same bytes in
    // every run, and a shorter text is the beginning of a longer one. The product wraps at 32
    // bits, as unsigned arithmetic does. Bits 16 to 23 are taken, because the lowest bits of such
    // a generator repeat after a few steps.
    std::uint32_t state = 12345;
    for (auto& byte : text) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return text;
}

// What the codec alone makes of `input`: the reference for the window's output.
ByteString CodecOutput(const QString& input, const QString& output, Direction direction,
                       const ByteString& password) {
    // The password comes as bytes, not as text, so a test that types one into the window converts
    // it first. The output must be a file other than the window's, or the comparison would read
    // the same file twice.
    BlockFileCodec codec;
    SilentObserver observer;
    codec.OpenInput(QFile::encodeName(input).toStdString());
    codec.CreateOutput(QFile::encodeName(output).toStdString());
    (void)codec.RunBlocks(direction, password, observer);
    // Read while the codec still lives: RunBlocks itself must have put the finished file under its
    // name.
    return ReadBytes(output);
}

// The files this process holds open.
QStringList OpenFiles() {
    // Linux shows each open descriptor as a link in /proc/self/fd that leads to the file's real
    // path. That is why the tests look for canonicalFilePath(): a temporary folder reached through
    // a link would otherwise never match, and "not open" would hold for the wrong reason.
    QStringList files;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        files.append(entry.symLinkTarget());
    }
    return files;
}

// The window's state at the first pass of event handling inside a run.
struct RunSample {
    // False when no run was seen. The fields below then hold only their defaults and say nothing
    // about the window.
    bool taken = false;
    bool busyCursor = false;
    // Starts at the value that fails the test, so a sample never taken is not mistaken for
    // commands switched off.
    bool commandsEnabled = true;
    bool barVisible = false;
};

} // namespace

class Form1Test : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::WindowFixture> window_;

    QString Path(const char* name) const { return window_->Path(QString::fromLatin1(name)); }
    QString Path(const QString& name) const { return window_->Path(name); }
    TForm1& Form() { return window_->Form(); }
    ScriptedPrompts& Prompts() { return window_->Prompts(); }

    // A fresh window over a codec on `files` (the real file system when null).
    void MakeWindow(std::unique_ptr<FileSystem> files = nullptr) {
        QVERIFY(window_->Open(std::move(files)));
    }

    void Click(QWidget& control) { QTest::mouseClick(&control, Qt::LeftButton); }

    // Shared between ClickCommand and the timer's function, so it lives until the last of them has
    // let go of it. clicked tells the function that the click is over and that there is no run
    // left to wait for.
    struct Probe {
        RunSample sample;
        bool clicked = false;
        std::function<void()> duringRun;
    };

    // Looks at the window on every pass of event handling until a run is in progress.
    void ArmProbe(const std::shared_ptr<Probe>& probe) {
        QTimer::singleShot(0, &Form(), [this, probe] {
            if (!Form().Running()) {
                if (!probe->clicked) {
                    ArmProbe(probe); // the click is still on its way
                }
                return;
            }
            RunSample& sample = probe->sample;
            sample.taken = true;
            sample.busyCursor = QApplication::overrideCursor() != nullptr &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            sample.commandsEnabled =
                Form().SpeedButton1.isEnabled() || Form().SpeedButton2.isEnabled();
            sample.barVisible = Form().Fortschritt.isVisible();
            if (probe->duringRun) {
                probe->duringRun();
            }
        });
    }

    // Clicks a command. The sample is taken, and `duringRun` called, at the first pass of event
    // handling inside the run; a click that runs nothing leaves the sample untaken.
    RunSample ClickCommand(QPushButton& command, std::function<void()> duringRun = {}) {
        // A test cannot look at the window during a run from its own next line, since Click
        // returns only after the run it started has ended. The probe is therefore armed before the
        // click and does its work inside it.
        const auto probe = std::make_shared<Probe>();
        probe->duringRun = std::move(duringRun);
        ArmProbe(probe);
        Click(command);
        // Set before the last pass of events: a timer still pending then finds no run and a
        // finished click, and ends instead of arming another.
        probe->clicked = true;
        QCoreApplication::processEvents(); // retires a probe that is still waiting
        return probe->sample;
    }

    std::vector<PromptKind> AskedKinds() const {
        std::vector<PromptKind> kinds;
        for (const auto& record : window_->Prompts().Asked()) {
            kinds.push_back(record.kind);
        }
        return kinds;
    }

    const PromptRecord& Last(PromptKind kind) const {
        const auto& asked = window_->Prompts().Asked();
        const auto found = std::find_if(asked.rbegin(), asked.rend(),
                                        [kind](const PromptRecord& r) { return r.kind == kind; });
        Q_ASSERT(found != asked.rend());
        return *found;
    }

    // After a failed run the window codes the next file as usual.
    void EncodesTheNextFileAsUsual() {
        const QString input = Path("da.bin");
        WriteBytes(input, SampleText(50));
        // Clears the failed run from the record, so that the end message found below can only be
        // this run's. The password field must be empty here: no repeated password is queued, and a
        // run under a typed one would ask for it.
        Prompts().ClearRecord();
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(Path("aus.bin"));
        ClickCommand(Form().SpeedButton1);
        QCOMPARE(Last(PromptKind::Message).text, EncodeEnd);
        QCOMPARE(ReadBytes(Path("aus.bin")).size(), std::size_t(50));
    }

    // The commands of either run in a test table.
    static void AddRunColumns() {
        // Gives a test two rows, one for each command. The flag also picks the button through
        // Command and, in many tests, the texts expected.
        QTest::addColumn<bool>("encode");
        QTest::newRow("encode") << true;
        QTest::newRow("decode") << false;
    }
    QPushButton& Command(bool encode) { return encode ? Form().SpeedButton1 : Form().SpeedButton2; }

    // The application's font as it was, back again at the end of a test that changes it.
    struct UsualFont {
        const QFont font = QApplication::font();
        ~UsualFont() { QApplication::setFont(font); }
    };

    struct Placed {
        const char* name;
        QWidget* control;
        QWidget* parent;
        QRect bounds;
    };
    // Where the design puts each control, in the form's stacking order; Label3's height follows
    // its text.
    std::vector<Placed> DesignedPlaces() {
        TForm1& f = Form();
        return {
            {"SpeedButton1", &f.SpeedButton1, &f, {40, 80, 241, 41}},
            {"Image1", &f.Image1, &f, {432, 208, 121, 121}},
            {"Label2", &f.Label2, &f, {24, 216, 345, 28}},
            {"Label3", &f.Label3, &f, {185, 256, 188, f.Label3.height()}},
            {"Label4", &f.Label4, &f, {384, 8, 9, 313}},
            {"SpeedButton2", &f.SpeedButton2, &f, {288, 80, 265, 41}},
            {"Label5", &f.Label5, &f, {0, 0, 33, 33}},
            {"Label1", &f.Label1, &f, {40, 24, 119, 14}},
            {"Edit1", &f.Edit1, &f, {40, 48, 513, 21}},
            {"Panel1", &f.Panel1, &f, {0, 329, 565, 20}},
            {"Fortschritt", &f.Fortschritt, &f.Panel1, {1, 1, 563, 18}},
            {"Panel2", &f.Panel2, &f, {40, 168, 513, 25}},
            {"Panel3", &f.Panel3, &f, {40, 136, 513, 25}},
            {"Panel4", &f.Panel4, &f, {40, 40, 521, 169}},
            {"Label6", &f.Label6, &f.Panel4, {16, 47, 489, 13}},
            {"Label7", &f.Label7, &f.Panel4, {16, 143, 494, 14}},
            {"Label8", &f.Label8, &f.Panel4, {16, 15, 309, 16}},
            {"Label9", &f.Label9, &f.Panel4, {16, 71, 401, 42}},
            {"Button1", &f.Button1, &f.Panel4, {432, 111, 75, 25}},
        };
    }

  private slots:
    void init() {
        window_ = std::make_unique<testing::WindowFixture>();
        QVERIFY(window_->FolderMade());
        MakeWindow();
    }

    void cleanup() {
        QCOMPARE(Prompts().Unanswered(), 0);
        QVERIFY(Prompts().Drained());
        window_->Close();
        QVERIFY(QApplication::overrideCursor() == nullptr);
        window_.reset();
    }

    // The state before anyone has touched the window: the field empty and focused, gauge and
    // information panel hidden, both strips showing what they are for.
    void startsAsDesigned() {
        QCOMPARE(Form().windowTitle(), QString("kalvero 2000          V 1.7"));
        QCOMPARE(Form().size(), QSize(565, 349));
        QCOMPARE(Form().palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(Form().Edit1.hasFocus());
        QVERIFY(Form().Edit1.text().isEmpty());
        QCOMPARE(Form().Edit1.echoMode(), QLineEdit::Password);
        QVERIFY(!Form().Fortschritt.isVisible());
        QCOMPARE(Form().Fortschritt.value(), 0);
        // Red is the colour until the first run. Encoding leaves silver and decoding black, and
        // neither is set back, as encodeAndDecodeRuns checks.
        QCOMPARE(Form().Fortschritt.ForeColor(), QColor(255, 0, 0));
        QCOMPARE(Form().Fortschritt.BackColor(), QColor(Qt::white));
        // The bar at the bottom shows while the gauge inside it is hidden. The gauge appears only
        // for a run.
        QVERIFY(Form().Panel1.isVisible());
        QCOMPARE(Form().Panel2.Caption(), QString("quelltext"));
        QCOMPARE(Form().Panel3.Caption(), QString("codierter text"));
        QVERIFY(!Form().Panel4.isVisible());
        for (QWidget* control : std::initializer_list<QWidget*>{
                 &Form().SpeedButton1, &Form().SpeedButton2, &Form().Image1}) {
            QCOMPARE(control->focusPolicy(), Qt::TabFocus); // reached by Tab, not by a click
        }
        for (const FileDialogRequest* dialog : {&Form().OpenDialog1, &Form().SaveDialog1}) {
            QCOMPARE(dialog->filters, FileFilter);
            QVERIFY(dialog->fileName.isEmpty());
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Every control where the design puts it, with its parent and in its stacking order.
    void controlsAsDesigned() {
        TForm1& f = Form();
        const std::vector<Placed> table = DesignedPlaces();
        QList<QWidget*> order;
        for (const Placed& placed : table) {
            QVERIFY2(placed.control->parentWidget() == placed.parent, placed.name);
            QVERIFY2(placed.control->geometry() == placed.bounds, placed.name);
            if (placed.parent == &f) {
                order.append(placed.control);
            }
        }
        QList<QWidget*> stacking;
        for (QObject* child : f.children()) {
            if (auto* widget = qobject_cast<QWidget*>(child); widget && order.contains(widget)) {
                stacking.append(widget);
            }
        }
        QCOMPARE(stacking, order); // later children are drawn above earlier ones

        // Label3 follows its text in height, which must not run into the window's bottom bar.
        QVERIFY(f.Label3.height() > 0 && f.Label3.geometry().bottom() < 329);
        const auto bar = [](const QLabel& label) {
            return label.autoFillBackground() ? label.palette().color(QPalette::Window) : QColor();
        };
        QCOMPARE(bar(f.Label4), QColor(128, 128, 128));
        QCOMPARE(bar(f.Label5), QColor(255, 0, 0));
        QCOMPARE(bar(f.Label6), QColor(255, 0, 0));
        QVERIFY(!f.Label1.autoFillBackground()); // a text on the window's white
        QCOMPARE(f.Panel2.Color(), QColor(Qt::black));
        QCOMPARE(f.Panel3.Color(), QColor(255, 0, 0));
        QCOMPARE(f.Panel2.palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    // The stand-in fonts are the metric twins, and every text fits the size it was designed for.
    void textsFitTheirControls() {
        TForm1& f = Form();
        // QFontInfo tells which font is really used after matching. QFont itself would only repeat
        // the family asked for, even where that one is not installed.
        QCOMPARE(QFontInfo(f.Label1.font()).family(), QString("Liberation Sans"));
        QCOMPARE(QFontInfo(f.Edit1.font()).family(), QString("Liberation Sans"));
        QCOMPARE(QFontInfo(f.SpeedButton1.font()).pixelSize(), 16);
        struct Text {
            QLabel* label;
            int pixelHeight;
            QString text;
        };
        // An empty text means that the wording is not compared; the label must still show
        // something, have the given pixel height and fit its space.
        const std::vector<Text> texts = {
            {&f.Label1, 11, "hier paßword eingeben: "},
            {&f.Label2, 11,
             "das briefgeheimnis sowie das post- und fernmeldegeheimnis sind unverletzlich. "
             "(art. 10 GG)"},
            {&f.Label3, 13, {}},
            {&f.Label7, 11, {}},
            {&f.Label8, 13, "programm zum codieren und decodieren von dateien. "},
            {&f.Label9, 11, {}},
        };
        // A label that wraps is laid out at its own width with height to spare, so too many lines
        // show up as too much height. The others are measured as one line, where too long a text
        // shows as too much width.
        for (const Text& text : texts) {
            const QString name = text.label->text().left(20);
            QVERIFY2(!text.label->text().isEmpty(), qPrintable(name));
            if (!text.text.isEmpty()) {
                QCOMPARE(text.label->text(), text.text);
            }
            QCOMPARE(text.label->font().pixelSize(), text.pixelHeight);
            // Trailing blanks leave no ink, so they may reach past the label's edge.
            const QSize extent =
                text.label->wordWrap()
                    ? QFontMetrics(text.label->font())
                          .boundingRect(QRect(0, 0, text.label->width(), 100000),
                                        int(text.label->alignment()) | Qt::TextWordWrap,
                                        text.label->text())
                          .size()
                    : QFontMetrics(text.label->font())
                          .size(Qt::TextSingleLine, text.label->text().trimmed());
            // The message names the label by the first 20 characters of its text and gives both
            // sizes, such as "350x13 in 345x28", so a failure tells at once which side does not
            // fit.
            QVERIFY2(extent.width() <= text.label->width() &&
                         extent.height() <= text.label->height(),
                     qPrintable(QString("%1: %2x%3 in %4x%5")
                                    .arg(name)
                                    .arg(extent.width())
                                    .arg(extent.height())
                                    .arg(text.label->width())
                                    .arg(text.label->height())));
        }
        QCOMPARE(f.Button1.text(), QString("aha !"));
        QCOMPARE(f.SpeedButton1.text(), QString("datei codieren"));
        QCOMPARE(f.SpeedButton2.text(), QString("datei decodieren"));
    }

    // A larger desktop font grows the whole form by its size over the usual 12 pixels, as far
    // as the screen has room; at the usual size and below it the form stays as drawn.
    void followsTheDesktopFont_data() {
        QTest::addColumn<QFont>("desktop");
        QTest::addColumn<double>("factor"); // 0: as large as the screen allows
        const auto points = [](double size) {
            QFont font(QStringLiteral("Sans Serif"));
            font.setPointSizeF(size);
            return font;
        };
        QFont pixels(QStringLiteral("Sans Serif"));
        pixels.setPixelSize(16);
        QTest::newRow("usual 9 pt") << points(9) << 1.0;
        QTest::newRow("smaller 7 pt") << points(7) << 1.0;
        QTest::newRow("11 pt") << points(11) << 11.0 * 96 / 72 / 12;
        QTest::newRow("16 pixels") << pixels << 16.0 / 12;
        QTest::newRow("20 pt, wider than the screen") << points(20) << 0.0;
    }
    void followsTheDesktopFont() {
        QFETCH(QFont, desktop);
        QFETCH(double, factor);
        const UsualFont usual;
        QApplication::setFont(desktop);
        QVERIFY(window_->Open());
        TForm1& f = Form();
        const QSize room = f.screen()->availableGeometry().size() - QSize(24, 26);
        if (factor == 0) {
            factor = std::min(double(room.width()) / 565, double(room.height()) / 349);
        }
        const auto scaled = [factor](int length) { return int(std::lround(length * factor)); };
        QCOMPARE(f.size(), QSize(scaled(565), scaled(349)));
        QVERIFY(f.width() <= room.width() && f.height() <= room.height());
        for (const Placed& placed : DesignedPlaces()) {
            if (placed.control == &f.Fortschritt) {
                continue; // it fills Panel1 within its one-pixel edge
            }
            const QRect at = placed.control->geometry();
            const QRect drawn = placed.bounds;
            QRect wanted(scaled(drawn.left()), scaled(drawn.top()),
                         scaled(drawn.left() + drawn.width()) - scaled(drawn.left()),
                         scaled(drawn.top() + drawn.height()) - scaled(drawn.top()));
            // A text may take a few pixels more than its place for a font rounded up to whole
            // pixels, a wrapped one the height of its lines.
            const auto* label = qobject_cast<QLabel*>(placed.control);
            const int slack = label != nullptr && !label->text().isEmpty() ? 4 : 0;
            const bool wrapped = label != nullptr && label->wordWrap();
            if (wrapped) {
                wanted.setHeight(std::min(wanted.height(), at.height()));
            }
            QVERIFY2(at.contains(wanted) && at.width() <= wanted.width() + slack &&
                         (wrapped || at.height() <= wanted.height() + slack),
                     qPrintable(QString("%1 at %2,%3 %4x%5")
                                    .arg(placed.name)
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(at.width())
                                    .arg(at.height())));
            QVERIFY2(placed.parent->rect().contains(at), placed.name);
        }
        QCOMPARE(f.Fortschritt.geometry(), f.Panel1.rect().adjusted(1, 1, -1, -1));
        const std::vector<std::pair<QWidget*, int>> fonts = {
            {&f.SpeedButton1, 16}, {&f.SpeedButton2, 16}, {&f.Label1, 11}, {&f.Label2, 11},
            {&f.Label3, 13},       {&f.Label7, 11},       {&f.Label8, 13}, {&f.Label9, 11},
            {&f.Edit1, 11},        {&f.Panel2, 13},       {&f.Panel3, 13}, {&f.Button1, 13},
            {&f.Fortschritt, 11},
        };
        for (const auto& [control, pixels] : fonts) {
            QVERIFY2(control->font().pixelSize() == scaled(pixels),
                     qPrintable(control->accessibleName()));
        }
        QCOMPARE(f.Image1.pixmap().size(), QSize(scaled(124), scaled(122)));
        // Nothing is cut: no text covers another or runs into the bar along the bottom, each
        // text lies within its control, the field's line within the field.
        for (QLabel* label : f.findChildren<QLabel*>()) {
            for (QLabel* other : f.findChildren<QLabel*>()) {
                QVERIFY2(label == other || label->text().isEmpty() || other->text().isEmpty() ||
                             label->parent() != other->parent() ||
                             !label->geometry().intersects(other->geometry()),
                         qPrintable(label->text() + " / " + other->text()));
            }
            QVERIFY2(label->parent() != &f || label->geometry().bottom() < f.Panel1.y(),
                     qPrintable(label->text()));
            const QFontMetrics metrics(label->font());
            const QSize extent =
                label->wordWrap()
                    ? metrics
                          .boundingRect(QRect(0, 0, label->width(), 100000),
                                        int(label->alignment()) | Qt::TextWordWrap, label->text())
                          .size()
                    : metrics.size(Qt::TextSingleLine, label->text().trimmed());
            QVERIFY2(extent.width() <= label->width() && extent.height() <= label->height(),
                     qPrintable(QString("%1: %2x%3 in %4x%5")
                                    .arg(label->text().left(20))
                                    .arg(extent.width())
                                    .arg(extent.height())
                                    .arg(label->width())
                                    .arg(label->height())));
        }
        for (QPushButton* command : {&f.SpeedButton1, &f.SpeedButton2, &f.Button1}) {
            const QSize extent = QFontMetrics(command->font()).size(0, command->text());
            QVERIFY2(extent.width() < command->width() && extent.height() < command->height(),
                     qPrintable(command->text()));
        }
        QVERIFY(QFontMetrics(f.Edit1.font()).height() + 2 <= f.Edit1.height());
        QVERIFY(QFontMetrics(f.Panel2.font()).height() <= f.Panel2.height() - 2);
        QVERIFY(QFontMetrics(f.Fortschritt.font()).height() <= f.Fortschritt.height());
    }

    // A font changed while the window is open scales it anew, and back to the drawing.
    void followsADesktopFontChangedWhileOpen() {
        const UsualFont usual;
        QFont larger = usual.font;
        larger.setPixelSize(16);
        QApplication::setFont(larger);
        QCoreApplication::sendPostedEvents(); // the change is told to the widgets in a while
        QCOMPARE(Form().size(), QSize(753, 465));
        QCOMPARE(Form().Edit1.font().pixelSize(), 15);
        QApplication::setFont(usual.font);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Form().size(), QSize(565, 349));
        for (const Placed& placed : DesignedPlaces()) {
            QVERIFY2(placed.control->geometry() == placed.bounds, placed.name);
        }
        QCOMPARE(Form().Edit1.font().pixelSize(), 11);
        QCOMPARE(Form().Label3.font().pixelSize(), 13);
        QCOMPARE(Form().Image1.pixmap().size(), QSize(124, 122));
    }

    // Only the bottom bar follows the window's size. At 700 x 420 it lies at 420 - 20 = 400 and is
    // 700 wide; the gauge inside keeps one pixel on every side, which makes 698 x 18. Panel2 stays
    // where the design put it.
    void panelOneStaysDockedAlongTheBottom() {
        Form().resize(700, 420);
        QCOMPARE(Form().Panel1.geometry(), QRect(0, 400, 700, 20));
        QCOMPARE(Form().Fortschritt.geometry(), QRect(1, 1, 698, 18));
        QCOMPARE(Form().Panel2.geometry(), QRect(40, 168, 513, 25));
    }

    void cancelledOpenDialogChangesOnlyTheTitles_data() { AddRunColumns(); }
    // A cancelled open dialog ends the command before anything is opened. The titles of both
    // dialogs have changed by then, that of the save dialog too, although it never came up.
    void cancelledOpenDialogChangesOnlyTheTitles() {
        QFETCH(bool, encode);
        Prompts().QueueFileName(std::nullopt);
        const RunSample sample = ClickCommand(Command(encode));
        // No run, so the probe never found one and the sample was not taken.
        QVERIFY(!sample.taken);
        QCOMPARE(AskedKinds(), std::vector<PromptKind>{PromptKind::OpenFile});
        const QString openTitle =
            encode ? "datei zum verschlüsseln auswählen.." : "datei zum decodieren auswählen..";
        const QString saveTitle =
            encode ? "verschlüsselte datei speichern in.." : "decodierte Datei speichern in..";
        QCOMPARE(Prompts().Asked()[0].title, openTitle);
        QCOMPARE(Prompts().Asked()[0].filters, FileFilter);
        QCOMPARE(Form().OpenDialog1.title, openTitle);
        QCOMPARE(Form().SaveDialog1.title, saveTitle);
        QVERIFY(Form().OpenDialog1.fileName.isEmpty());
        QVERIFY(!Form().Fortschritt.isVisible());
        QCOMPARE(Form().Panel2.Caption(), QString("quelltext"));
        QVERIFY(Form().SpeedButton1.isEnabled() && Form().SpeedButton2.isEnabled());
    }

    void cancelledSaveDialogClosesTheInputQuietly_data() { AddRunColumns(); }
    // Cancelling the second dialog has more to undo than cancelling the first, since the input is
    // already open by then. It must be closed again, with no message, no gauge and no busy cursor.
    void cancelledSaveDialogClosesTheInputQuietly() {
        QFETCH(bool, encode);
        const QString input = Path("eingabe.bin");
        WriteBytes(input, SampleText(100));
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(std::nullopt);
        // Both start at the value that fails the test, so a save dialog that never came up cannot
        // pass unnoticed.
        bool inputOpenAtSave = false;
        bool barShownAtSave = true;
        Prompts().OnPrompt([&](const PromptRecord& record) {
            if (record.kind == PromptKind::SaveFile) {
                // The hook runs while the prompt is being asked. The input is open already at this
                // point, so one that cannot be read is reported before the user has to choose an
                // output.
                inputOpenAtSave = OpenFiles().contains(QFileInfo(input).canonicalFilePath());
                barShownAtSave = Form().Fortschritt.isVisible();
            }
        });
        const RunSample sample = ClickCommand(Command(encode));
        QVERIFY(!sample.taken);
        // Encoding under the empty password warns first.
        QCOMPARE(AskedKinds(),
                 encode ? (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Warning,
                                                   PromptKind::SaveFile})
                        : (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::SaveFile}));
        QVERIFY(inputOpenAtSave);
        QVERIFY(!barShownAtSave);
        QVERIFY(!OpenFiles().contains(QFileInfo(input).canonicalFilePath()));
        QVERIFY(!Form().Fortschritt.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The chosen name outlives the cancelled run and is offered the next time.
        QCOMPARE(Form().OpenDialog1.fileName, input);
    }

    void overwriteQuestion_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("name");
        // The name as the question must write it: control characters as visible escapes, so ESC
        // becomes \033, BEL \007 and a line feed \n, while U+009B shows its two UTF-8 bytes
        // \xc2\x9b. On the disk the file keeps its raw name.
        QTest::addColumn<QString>("shownName");
        QTest::newRow("new name, not asked") << false << false << "brief.kal"
                                             << "";
        QTest::newRow("existing, Yes") << true << true << "brief.kal"
                                       << "brief.kal";
        QTest::newRow("existing, No") << true << false << "brief.kal"
                                      << "brief.kal";
        // A name that would retitle a terminal or forge a line of its own.
        QTest::newRow("existing hostile name, No")
            << true << false << QString::fromUtf8("\033]0;x\a\nb\xc2\x9b.kal")
            << QString::fromUtf8("\\033]0;x\\007\\nb\\xc2\\x9b.kal");
    }
    // Saves over a file that may exist and may be given up. The run starts only for a new name or
    // after a Yes; after a No the old bytes must still be there and the input must be closed.
    void overwriteQuestion() {
        QFETCH(bool, exists);
        QFETCH(bool, yes);
        QFETCH(QString, name);
        QFETCH(QString, shownName);
        const QString input = Path("brief.txt");
        const QString output = Path(name);
        WriteBytes(input, SampleText(5000));
        // Twelve bytes, the size that the question's detail must name below.
        const ByteString old = ToByteString("alter inhalt");
        // The old file's time, as the question shows it: a "Ja" replaces the file.
        QString when;
        if (exists) {
            WriteBytes(output, old);
            // Queued ahead of the file names although the question comes after them: answers and
            // names wait in separate queues, and only the order within each matters.
            Prompts().QueueAnswer(yes ? Answer::Yes : Answer::No);
            when = QLocale(QLocale::German)
                       .toString(QFileInfo(output).lastModified(),
                                 QStringLiteral("dd.MM.yyyy' um 'HH:mm:ss"));
        }
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(output);
        const RunSample sample = ClickCommand(Form().SpeedButton1);

        const bool written = !exists || yes;
        // Sample, end message and new bytes all depend on this one condition.
        QCOMPARE(sample.taken, written);
        std::vector<PromptKind> expected = {PromptKind::OpenFile, PromptKind::Warning,
                                            PromptKind::SaveFile};
        if (exists) {
            expected.push_back(PromptKind::Question);
            QCOMPARE(Last(PromptKind::Question).text, Overwrite);
            QCOMPARE(Last(PromptKind::Question).title, QString("Kalvero 2000"));
            // Below the question: which file, how large, since when.
            QCOMPARE(Last(PromptKind::Question).detail,
                     Path(shownName) + "\n12 Bytes, zuletzt geändert am " + when + " Uhr");
        }
        if (written) {
            expected.push_back(PromptKind::Message);
        }
        QCOMPARE(AskedKinds(), expected);
        // The reference goes to a file of its own. The empty password given here and the empty
        // field of the window must lead to the same bytes.
        const ByteString reference = CodecOutput(input, Path("referenz"), Direction::Encode, {});
        QCOMPARE(ReadBytes(output), written ? reference : old);
        QVERIFY(!OpenFiles().contains(QFileInfo(input).canonicalFilePath()));
    }

    // A whole encode run and the decode run back, against what the codec alone makes.
    void encodeAndDecodeRuns() {
        const QString plain = Path("klartext.bin");
        const QString coded = Path("codiert.bin");
        const QString back = Path("zurueck.bin");
        const ByteString text = SampleText(3 * BlockSize + 17);
        WriteBytes(plain, text);
        const QString password = QStringLiteral("päßwort");
        for (const QChar character : password) { // typed, also the letters beyond ASCII
            QTest::sendKeyEvent(QTest::Click, &Form().Edit1, Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
        }
        QCOMPARE(Form().Edit1.text(), password);
        const ByteString passwordBytes = PasswordBytes(password.toStdString());

        struct AtMessage {
            bool barVisible = false;
            int progress = -1;
            int drawnProgress = -1;
            QColor drawnColour;
            QString drawnSource;
        } atMessage;
        Prompts().OnPrompt([&](const PromptRecord& record) {
            if (record.kind == PromptKind::Message) {
                atMessage = {Form().Fortschritt.isVisible(), Form().Fortschritt.value(),
                             Form().Fortschritt.DrawnProgress(),
                             Form().Fortschritt.DrawnForeColor(), Form().Panel2.DrawnCaption()};
            }
        });

        Prompts().QueueFileName(plain);
        Prompts().QueuePassword(password);
        Prompts().QueueFileName(coded);
        ClickCommand(Form().SpeedButton1);
        QCOMPARE(AskedKinds(),
                 (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Password,
                                          PromptKind::SaveFile, PromptKind::Message}));
        QCOMPARE(Last(PromptKind::Password).title, QString("Passwort wiederholen"));
        // The first save dialog, with no name yet, opens in the input's folder.
        QCOMPARE(Last(PromptKind::SaveFile).text, QString());
        QCOMPARE(Last(PromptKind::SaveFile).detail, QFileInfo(plain).absolutePath());
        QCOMPARE(ReadBytes(coded),
                 CodecOutput(plain, Path("ref"), Direction::Encode, passwordBytes));
        QCOMPARE(Last(PromptKind::Message).text, EncodeEnd);
        QCOMPARE(Last(PromptKind::Message).title, QString("Kalvero 2000"));
        // The bar stays at its last state, drawn, while the message shows; hidden after.
        QVERIFY(atMessage.barVisible);
        QCOMPARE(atMessage.progress, 100);
        QCOMPARE(atMessage.drawnProgress, 100);
        QCOMPARE(atMessage.drawnColour, QColor(192, 192, 192));
        QVERIFY(!Form().Fortschritt.isVisible());
        // The panels keep the last block: its plain text and its coded text.
        const ByteString lastPlain(text.end() - 17, text.end());
        QCOMPARE(Form().Panel2.Caption(), BlockCaption(lastPlain));
        QCOMPARE(atMessage.drawnSource, BlockCaption(lastPlain));
        const ByteString codedBytes = ReadBytes(coded);
        QCOMPARE(Form().Panel3.Caption(),
                 BlockCaption(ByteString(codedBytes.end() - 17, codedBytes.end())));
        // The colour is never reset: silver after encoding, kept through a cancelled run.
        QCOMPARE(Form().Fortschritt.ForeColor(), QColor(192, 192, 192));
        Prompts().QueueFileName(std::nullopt);
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(Form().Fortschritt.ForeColor(), QColor(192, 192, 192));

        Prompts().QueueFileName(coded);
        Prompts().QueueFileName(back);
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(ReadBytes(back), text);
        QCOMPARE(Last(PromptKind::Message).text, DecodeEnd);
        QCOMPARE(atMessage.drawnColour, QColor(0, 0, 0));
        QCOMPARE(Form().Fortschritt.ForeColor(), QColor(0, 0, 0));
        // In decoding too the source panel shows the plain text, the other the coded text.
        QCOMPARE(Form().Panel2.Caption(), BlockCaption(lastPlain));
        QCOMPARE(Form().Panel3.Caption(),
                 BlockCaption(ByteString(codedBytes.end() - 17, codedBytes.end())));
        // The decode right after the encode offered the coded file; after that, each dialog
        // starts with the name last chosen in it.
        QCOMPARE(Prompts().Asked()[Prompts().Asked().size() - 3].text, coded);
        QCOMPARE(Form().OpenDialog1.fileName, coded);
        QCOMPARE(Form().SaveDialog1.fileName, back);
    }

    // Qt's own texts are German whatever the locale: buttons, file dialog, context menu.
    void qtTextsAreGerman() {
        // Comes before the dialogs, because their widgets look up their texts while they are being
        // built.
        const GermanQtTexts texts;
        QVERIFY2(texts.Loaded(), qPrintable(GermanQtTexts::FilePath()));
        const auto box = MakeQuestionBox("Kalvero 2000", Overwrite, "", nullptr);
        QCOMPARE(box->button(QMessageBox::Yes)->text(), QString("&Ja"));
        QCOMPARE(box->button(QMessageBox::No)->text(), QString("&Nein"));
        const auto repeat = MakePasswordDialog("Passwort wiederholen", "", nullptr);
        QStringList captions;
        for (const QAbstractButton* button : repeat->findChildren<QAbstractButton*>()) {
            captions.append(button->text().remove(u'&'));
        }
        // Which button comes first depends on the style, so the order is taken out of the
        // comparison.
        captions.sort();
        QCOMPARE(captions, (QStringList{"Abbrechen", "OK"}));
        const auto dialog = MakeFileDialog({FileDialogKind::Open, "t", {}, "", ""}, nullptr);
        QStringList labels;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            labels.append(label->text());
        }
        QVERIFY2(labels.contains("Suchen in:"), qPrintable(labels.join('|')));
        // The file list writes sizes and times as German does, not as the system's locale.
        QFile file(Path("elf.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("elf zeichen");
        // The bytes must be on the disk before the time is set. Written later, at close, they
        // would set the modification time to now.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)),
                                 QFileDevice::FileModificationTime));
        file.close();
        const auto listing =
            MakeFileDialog({FileDialogKind::Open, "t", {}, file.fileName(), ""}, nullptr);
        const auto* list = listing->findChild<QTreeView*>("treeView");
        QVERIFY(list != nullptr);
        // Finds the row by its file name and reads another column of it. While the list is not
        // filled yet, match finds nothing, value(0) is an invalid index and the text is empty
        // instead of the access failing.
        const auto shown = [list](int column) {
            const QAbstractItemModel* model = list->model();
            const QModelIndex row =
                model->match(model->index(0, 0, list->rootIndex()), Qt::DisplayRole, "elf.txt")
                    .value(0);
            return row.siblingAtColumn(column).data().toString();
        };
        // The file system model reads the folder in a thread of its own, so the size in column 1
        // is waited for. "elf zeichen" has 11 bytes.
        QTRY_COMPARE(shown(1), QString("11 Bytes"));
        QCOMPARE(shown(3), QString("03.02.01 04:05"));
        const std::unique_ptr<QMenu> menu(Form().Edit1.createStandardContextMenu());
        QStringList actions;
        for (const QAction* action : menu->actions()) {
            // Qt puts the shortcut behind a tab in the action's text; only the caption before it
            // is compared.
            actions.append(action->text().split('\t').front());
        }
        QVERIFY2(actions.contains("Einf&ügen"), qPrintable(actions.join('|')));
    }

    // Every column of the file list shows its German text whole, at the default font and a
    // larger one; the open dialog starts in the home folder while no file is offered.
    void fileDialogColumnsAreReadable_data() {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("default font") << 1.0;
        QTest::newRow("larger font") << 1.5;
    }
    void fileDialogColumnsAreReadable() {
        QFETCH(double, fontScale);
        const GermanQtTexts texts;
        const QFont usual = QApplication::font();
        QFont larger = usual;
        larger.setPointSizeF(usual.pointSizeF() * fontScale);
        QApplication::setFont(larger);
        WriteBytes(Path("bericht.pdf"), ByteString(49300, 'x'));
        WriteBytes(Path("jahresabschluss-2026-endgültige-fassung-mit-anhängen-und-belegen.ods"),
                   ByteString(1048000, 'x'));
        QVERIFY(QDir(window_->Folder().path()).mkdir("unterordner"));
        const auto dialog =
            MakeFileDialog({FileDialogKind::Open, "t", {}, Path("bericht.pdf"), ""}, nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* list = dialog->findChild<QTreeView*>("treeView");
        QVERIFY(list != nullptr);
        list->setFocus();
        const QAbstractItemModel* model = list->model();
        QTRY_VERIFY(model->rowCount(list->rootIndex()) >= 2);
        QTest::qWait(50); // the columns follow what the rows hold
        // What each cell needs, margins included, as its delegate paints it.
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.font = list->font();
        option.decorationSize = list->iconSize();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            for (int column = 1; column < model->columnCount(list->rootIndex()); ++column) {
                const QModelIndex cell = model->index(row, column, list->rootIndex());
                const int needed = list->itemDelegate()->sizeHint(option, cell).width();
                QVERIFY2(needed <= list->columnWidth(column),
                         qPrintable(QString("%1: %2 in %3")
                                        .arg(cell.data().toString())
                                        .arg(needed)
                                        .arg(list->columnWidth(column))));
            }
        }
        QVERIFY(list->header()->length() <= list->viewport()->width());
        QApplication::setFont(usual);
        QCOMPARE(Form().OpenDialog1.folder, QDir::homePath());
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("run");
        QTest::addColumn<QString>("error");
        // A relative name is made absolute on the current folder, so the expected paths are built
        // from it too. An absolute name stays as it is.
        const QString here = QDir::currentPath();
        // The run goes through the table as an int and is compared as one below.
        const int none = int(StartRun::None);
        QTest::newRow("nothing") << QStringList{"kalvero"} << false << false << "" << none << "";
        QTest::newRow("a file") << QStringList{"kalvero", "brief.txt"} << false << false
                                << here + "/brief.txt" << none << "";
        QTest::newRow("absolute") << QStringList{"kalvero", "/tmp/a b.txt"} << false << false
                                  << "/tmp/a b.txt" << none << "";
        // Behind "--" nothing is an option any more, so "--help" names a file here.
        QTest::newRow("after --") << QStringList{"kalvero", "--", "--help"} << false << false
                                  << here + "/--help" << none << "";
        QTest::newRow("help") << QStringList{"kalvero", "--help"} << true << false << "" << none
                              << "";
        QTest::newRow("-h") << QStringList{"kalvero", "-h"} << true << false << "" << none << "";
        QTest::newRow("version") << QStringList{"kalvero", "--version"} << false << true << ""
                                 << none << "";
        QTest::newRow("--encode FILE")
            << QStringList{"kalvero", "--encode", "brief.txt"} << false << false
            << here + "/brief.txt" << int(StartRun::Encode) << "";
        QTest::newRow("--decode=FILE") << QStringList{"kalvero", "--decode=/tmp/b.kal"} << false
                                       << false << "/tmp/b.kal" << int(StartRun::Decode) << "";
        QTest::newRow("--encode without a file")
            << QStringList{"kalvero", "--encode"} << false << false << "" << none
            << "--encode braucht eine DATEI";
        QTest::newRow("--encode and --decode")
            << QStringList{"kalvero", "--encode", "a", "--decode", "b"} << false << false << ""
            << none << "nur eine von --encode und --decode bitte";
        QTest::newRow("two files") << QStringList{"kalvero", "a", "b"} << false << false << ""
                                   << none << "nur eine DATEI bitte, nicht 2";
        QTest::newRow("unknown, as typed") << QStringList{"kalvero", "--bogus"} << false << false
                                           << "" << none << "unbekannte Option: --bogus";
        // No bundled letters: -dash is no -h.
        QTest::newRow("bundled letters") << QStringList{"kalvero", "-dash"} << false << false << ""
                                         << none << "unbekannte Option: -dash";
        // Both are reported, the wish for help and the fault, so the caller can choose what to
        // show.
        QTest::newRow("help beside a fault") << QStringList{"kalvero", "-x", "--help"} << true
                                             << false << "" << none << "unbekannte Option: -x";
        QTest::newRow("unknown, steering a terminal")
            << QStringList{"kalvero", QString::fromUtf8("--\033]0;x\a\n\xc2\x9b")} << false << false
            << "" << none << "unbekannte Option: --\\033]0;x\\007\\n\\xc2\\x9b";
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QString, file);
        QFETCH(int, run);
        QFETCH(QString, error);
        // In every row with an error the file is empty and the run is None: a faulty command line
        // leaves nothing to start, even if part of it could be read.
        const WindowCommandLine line = ParseWindowCommandLine(arguments);
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
        QCOMPARE(line.file, file);
        QCOMPARE(int(line.run), run);
        QCOMPARE(line.error, error);
    }

    // A file named on the command line is what the next open dialog offers, in either run.
    void namedInputIsOffered_data() { AddRunColumns(); }
    void namedInputIsOffered() {
        QFETCH(bool, encode);
        const QString input = Path("genannt.txt");
        WriteBytes(input, SampleText(70));
        // Comes before the click, since the name must be in place when the open dialog asks. The
        // first prompt is checked below to show that it got there.
        Form().OfferInput(input);
        Prompts().QueueFileName(input); // as Enter accepts what the dialog offers
        Prompts().QueueFileName(Path("aus.bin"));
        ClickCommand(Command(encode));
        QCOMPARE(Prompts().Asked().front().kind, PromptKind::OpenFile);
        QCOMPARE(Prompts().Asked().front().text, input);
        // The bytes were never coded, yet the decode row ends normally as well: any file can be
        // decoded, and only the result would tell.
        QCOMPARE(Last(PromptKind::Message).text, encode ? EncodeEnd : DecodeEnd);
    }

    // Dropped on a command, a file starts that run with the file offered; dropped elsewhere on
    // the window, it is only offered. What is no local file is refused.
    void droppedInputIsOffered_data() {
        QTest::addColumn<int>("target"); // 1, 2: the speed buttons; 0: the window
        QTest::newRow("on datei codieren") << 1;
        QTest::newRow("on datei decodieren") << 2;
        QTest::newRow("on the window") << 0;
    }
    void droppedInputIsOffered() {
        QFETCH(int, target);
        const QString input = Path("gezogen.txt");
        WriteBytes(input, SampleText(70));
        QWidget* const on = target == 1   ? static_cast<QWidget*>(&Form().SpeedButton1)
                            : target == 2 ? static_cast<QWidget*>(&Form().SpeedButton2)
                                          : static_cast<QWidget*>(&Form());
        // The events go straight to the widget, so the point is in that widget's own coordinates,
        // not in the window's.
        const QPoint at = target == 0 ? QPoint(200, 300) : on->rect().center();

        QMimeData web;
        web.setUrls({QUrl("https://example.org/brief.txt")});
        // Qt delivers the enter event before any drop, and accepting it is how a widget says that
        // it would take the data. A web address carries a URL too, so having URLs is not enough.
        QDragEnterEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(input)});
        QDragEnterEvent enter(at, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &enter);
        QVERIFY(enter.isAccepted());
        // Queued before the drop, because the run it sets off asks for both names as soon as
        // events are handled again. A drop on the window itself starts nothing and would leave
        // them over.
        if (target != 0) {
            Prompts().QueueFileName(input);
            Prompts().QueueFileName(Path("aus.bin"));
        }
        QDropEvent drop(at, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(Prompts().Asked().empty()); // no dialog inside the drop itself
        if (target != 0) {
            // The run starts in a later pass of event handling. QTRY_VERIFY keeps the events going
            // until the end message is on record; the first half of the condition guards back()
            // against an empty record.
            QTRY_VERIFY(!Prompts().Asked().empty() &&
                        Prompts().Asked().back().kind == PromptKind::Message);
        } else {
            // Gives a run started by mistake its chance to ask, so that the empty record checked
            // below means something.
            QCoreApplication::processEvents();
        }
        QCOMPARE(Form().OpenDialog1.fileName, input);
        if (target != 0) {
            QCOMPARE(Prompts().Asked().front().text, input);
            QCOMPARE(Last(PromptKind::Message).text, target == 1 ? EncodeEnd : DecodeEnd);
        } else {
            QVERIFY(Prompts().Asked().empty());
        }
        // By default a QLineEdit takes dropped text itself; a file let go over the field would
        // then end up in the password.
        QVERIFY(!Form().Edit1.acceptDrops());
    }

    // Of several files dropped the first is taken, and a message names it; a folder as the
    // first is refused as the drag enters.
    void droppedSeveralFilesOrAFolder_data() {
        QTest::addColumn<QStringList>("names"); // a name ending in "/" is a folder
        QTest::addColumn<bool>("taken");
        QTest::newRow("two files") << QStringList{"eins.txt", "zwei.txt"} << true;
        QTest::newRow("a file, then a folder") << QStringList{"eins.txt", "ordner/"} << true;
        QTest::newRow("a folder") << QStringList{"ordner/"} << false;
        QTest::newRow("a folder, then a file") << QStringList{"ordner/", "eins.txt"} << false;
    }
    void droppedSeveralFilesOrAFolder() {
        QFETCH(QStringList, names);
        QFETCH(bool, taken);
        QList<QUrl> urls;
        for (const QString& name : names) {
            if (name.endsWith('/')) {
                QVERIFY(QDir(window_->Folder().path()).mkdir(name.chopped(1)));
            } else {
                WriteBytes(Path(name), ToByteString("text"));
            }
            urls.append(QUrl::fromLocalFile(Path(name.endsWith('/') ? name.chopped(1) : name)));
        }
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(200, 300);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &enter);
        QCOMPARE(enter.isAccepted(), taken);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &drop);
        QCoreApplication::processEvents();
        if (!taken) {
            QVERIFY(Form().OpenDialog1.fileName.isEmpty());
            QVERIFY(Prompts().Asked().empty());
            return;
        }
        QCOMPARE(Form().OpenDialog1.fileName, Path(names.front()));
        QCOMPARE(AskedKinds(), std::vector<PromptKind>{PromptKind::Message});
        QCOMPARE(Last(PromptKind::Message).text,
                 QString("Es wird eine Datei nach der anderen genommen, von den %1 gezogenen "
                         "diese:")
                     .arg(names.size()));
        QCOMPARE(Last(PromptKind::Message).detail, Path(names.front()));
        // The title names the file offered, until the next run.
        QVERIFY(Form().windowTitle().endsWith(" – " + names.front()));
        Prompts().QueueFileName(std::nullopt);
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(Form().windowTitle(), QString("kalvero 2000          V 1.7"));
    }

    // What a screen reader is told of every control.
    void controlsHaveAccessibleNames() {
        TForm1& f = Form();
        struct Described {
            QWidget* control;
            const char* name;
        };
        const std::vector<Described> table = {
            {&f.SpeedButton1, "datei codieren"},
            {&f.SpeedButton2, "datei decodieren"},
            {&f.Image1, "Emblem"},
            {&f.Edit1, "Passwort"},
            {&f.Fortschritt, "Fortschritt"},
            {&f.Panel2, "quelltext"},
            {&f.Panel3, "codierter text"},
            {&f.Panel4, "Information"},
            {&f.Button1, "aha !"},
            {&f.Label1, "hier paßword eingeben:"},
        };
        for (const Described& described : table) {
            QAccessibleInterface* const shown =
                QAccessible::queryAccessibleInterface(described.control);
            QVERIFY2(shown != nullptr, described.name);
            QCOMPARE(shown->text(QAccessible::Name), QString::fromUtf8(described.name));
            QVERIFY2(!shown->text(QAccessible::Description).isEmpty(), described.name);
        }
        for (QWidget* control : f.findChildren<QWidget*>()) {
            if (control->parentWidget() == &f || control->parentWidget() == &f.Panel4 ||
                control == &f.Fortschritt) {
                QVERIFY2(!control->accessibleName().isEmpty(),
                         qPrintable(control->metaObject()->className()));
            }
        }
        QAccessibleInterface* const edit = QAccessible::queryAccessibleInterface(&f.Edit1);
        QCOMPARE(edit->role(), QAccessible::EditableText);
        QVERIFY(edit->state().passwordEdit);
        QCOMPARE(QAccessible::queryAccessibleInterface(&f.SpeedButton1)->role(),
                 QAccessible::Button);
        // The gauge is only read: no actions, and so no value interface, for which the bus
        // would offer Increase and Decrease; its percentage is in its description.
        QAccessibleInterface* const gauge = QAccessible::queryAccessibleInterface(&f.Fortschritt);
        QCOMPARE(gauge->role(), QAccessible::ProgressBar);
        QVERIFY(gauge->actionInterface() == nullptr);
        QVERIFY(gauge->valueInterface() == nullptr);
        f.Fortschritt.SetProgress(42);
        QVERIFY(gauge->text(QAccessible::Description).endsWith(": 42 %"));
        QCOMPARE(gauge->text(QAccessible::Value), QString("42 %"));
    }

    // A screen reader meets a frame; the bars and squares that only decorate are not among
    // its children; the emblem can be pressed; after a run the strips say what they show.
    void screenReaderSeesAFrameWithoutDecoration() {
        TForm1& f = Form();
        QAccessibleInterface* const frame = QAccessible::queryAccessibleInterface(&f);
        QCOMPARE(frame->role(), QAccessible::Window);
        // The children, each where indexOfChild finds it (else a null stands in its place).
        const auto children = [](QAccessibleInterface* parent) {
            QList<QObject*> objects;
            for (int i = 0; i < parent->childCount(); ++i) {
                QAccessibleInterface* const child = parent->child(i);
                objects.append(parent->indexOfChild(child) == i ? child->object() : nullptr);
            }
            return objects;
        };
        const QList<QObject*> listed = children(frame);
        const QList<QObject*> panel = children(QAccessible::queryAccessibleInterface(&f.Panel4));
        QVERIFY(!listed.contains(nullptr) && !panel.contains(nullptr));
        for (QObject* decoration : {&f.Label4, &f.Label5}) {
            QVERIFY(!listed.contains(decoration));
        }
        QVERIFY(!panel.contains(&f.Label6));
        for (QObject* shown :
             std::initializer_list<QObject*>{&f.Edit1, &f.SpeedButton1, &f.SpeedButton2, &f.Image1,
                                             &f.Panel2, &f.Panel4, &f.Label2}) {
            QVERIFY(listed.contains(shown));
        }
        QVERIFY(panel.contains(&f.Button1) && panel.contains(&f.Label9));

        QAccessibleActionInterface* const emblem =
            QAccessible::queryAccessibleInterface(&f.Image1)->actionInterface();
        QVERIFY(emblem != nullptr);
        QVERIFY(emblem->actionNames().contains(QAccessibleActionInterface::pressAction()));
        emblem->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(f.Panel4.isVisible());
        QVERIFY(f.Button1.hasFocus() || !QApplication::focusWidget());
        f.Button1Click();

        const QString input = Path("brief.txt");
        WriteBytes(input, ToByteString("lieber hans"));
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(Path("brief.kal"));
        ClickCommand(f.SpeedButton1);
        // The strips are texts that say what they show, and read no byte of it aloud.
        QVERIFY(f.Panel2.Caption().startsWith("lieber hans"));
        for (Panel* strip : {&f.Panel2, &f.Panel3}) {
            QAccessibleInterface* const shown = QAccessible::queryAccessibleInterface(strip);
            QCOMPARE(shown->role(), QAccessible::StaticText);
            const QString read = shown->text(QAccessible::Name) + u'\n' +
                                 shown->text(QAccessible::Description) + u'\n' +
                                 shown->text(QAccessible::Value);
            QVERIFY2(!read.contains(strip->Caption()), qPrintable(read));
            QVERIFY(read.contains("zuletzt bearbeiteten Blocks"));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(&f.Panel4)->role(), QAccessible::Grouping);
    }

    // The accessible children come in the keyboard's order, each text beside what it is about.
    void screenReaderReadsInTheKeyboardsOrder() {
        TForm1& f = Form();
        const auto children = [](QWidget& parent) {
            QAccessibleInterface* const shown = QAccessible::queryAccessibleInterface(&parent);
            QList<QObject*> objects;
            for (int i = 0; i < shown->childCount(); ++i) {
                objects.append(shown->child(i)->object());
            }
            return objects;
        };
        QCOMPARE(children(f), (QList<QObject*>{&f.Label1, &f.Edit1, &f.SpeedButton1,
                                               &f.SpeedButton2, &f.Panel3, &f.Panel2, &f.Label2,
                                               &f.Label3, &f.Image1, &f.Panel1, &f.Panel4}));
        QCOMPARE(children(f.Panel4),
                 (QList<QObject*>{&f.Label8, &f.Label9, &f.Label7, &f.Button1}));
        // Each focusable child comes after those before it in the Tab order.
        QList<QObject*> tabOrder;
        QWidget* next = &f.Edit1;
        do {
            tabOrder.append(next);
            next = next->nextInFocusChain();
        } while (next != &f.Edit1 && tabOrder.size() < 100);
        const QList<QObject*> listed = children(f) + children(f.Panel4);
        QList<QObject*> listedFocusable;
        for (QObject* child : listed) {
            if (static_cast<QWidget*>(child)->focusPolicy() & Qt::TabFocus) {
                listedFocusable.append(child);
            }
        }
        QList<QObject*> tabbed;
        for (QObject* control : tabOrder) {
            if (listedFocusable.contains(control)) {
                tabbed.append(control);
            }
        }
        QCOMPARE(listedFocusable, tabbed);
        // "aha !" takes the keyboard when the panel opens; what it says is the panel's text.
        const QString aha =
            QAccessible::queryAccessibleInterface(&f.Button1)->text(QAccessible::Description);
        for (QLabel* text : {&f.Label7, &f.Label8, &f.Label9}) {
            QVERIFY2(aha.contains(text->text().trimmed()), qPrintable(text->text()));
        }
    }

    // Leaves the field untouched and gives the reference codec the default password outright.
    // Equal files show that an empty field means that password and not a key of no bytes.
    void emptyPasswordCodesWithTheDefaultPassword() {
        const QString plain = Path("leer.bin");
        WriteBytes(plain, SampleText(300));
        Prompts().QueueFileName(plain);
        Prompts().QueueFileName(Path("aus.bin"));
        ClickCommand(Form().SpeedButton1);
        QCOMPARE(ReadBytes(Path("aus.bin")),
                 CodecOutput(plain, Path("ref"), Direction::Encode, DefaultPassword()));
    }

    // Busy cursor only while encoding; both commands off while a run is in progress.
    void stateDuringRun_data() { AddRunColumns(); }
    void stateDuringRun() {
        QFETCH(bool, encode);
        const QString input = Path("ein.bin");
        WriteBytes(input, SampleText(2 * BlockSize));
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(Path("aus.bin"));
        // Starts as true, the value that fails, in case no prompt comes up at all.
        bool cursorAtMessage = true;
        // Called at each prompt, so the value that remains belongs to the last one, the end
        // message. The busy cursor must be gone by then, or the user would answer the message
        // under it.
        Prompts().OnPrompt([&](const PromptRecord&) {
            cursorAtMessage = QApplication::overrideCursor() != nullptr;
        });
        const RunSample sample = ClickCommand(Command(encode));
        QVERIFY(sample.taken);
        QCOMPARE(sample.busyCursor, encode);
        QVERIFY(!sample.commandsEnabled);
        QVERIFY(sample.barVisible);
        QVERIFY(!cursorAtMessage);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(Form().SpeedButton1.isEnabled() && Form().SpeedButton2.isEnabled());
        QVERIFY(!Form().Running());
    }

    // Tab goes from the field through both commands to the emblem and back; Space and Return
    // press what has the focus, and a click gives the focus to none of them.
    void keyboardReachesEveryCommand_data() {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("opened"); // 0: the information panel, 1: encode, 2: decode
        QTest::newRow("datei codieren, Space") << 1 << int(Qt::Key_Space) << 1;
        QTest::newRow("datei codieren, Return") << 1 << int(Qt::Key_Return) << 1;
        QTest::newRow("datei decodieren, Enter") << 2 << int(Qt::Key_Enter) << 2;
        QTest::newRow("emblem, Space") << 3 << int(Qt::Key_Space) << 0;
        QTest::newRow("emblem, Return") << 3 << int(Qt::Key_Return) << 0;
    }
    void keyboardReachesEveryCommand() {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(int, opened);
        TForm1& f = Form();
        // Tab and the focus work only in the active window; otherwise focusWidget() below would be
        // null. The window system may take a while over it, hence the wait.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QVERIFY(f.Edit1.hasFocus());
        // The field stands at both ends, because the fourth Tab leads back to it. One whole round
        // is checked in every row.
        const std::vector<QWidget*> order = {&f.Edit1, &f.SpeedButton1, &f.SpeedButton2, &f.Image1,
                                             &f.Edit1};
        for (int tab = 1; tab < int(order.size()); ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[tab]);
        }
        // A second walk, again from the field: with tabs at 2 it stops at order[2], the decode
        // button.
        for (int tab = 0; tab < tabs; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QWidget* const pressed = order[tabs];
        QCOMPARE(QApplication::focusWidget(), pressed);
        // A command asks for a file at once, and the cancelled dialog keeps a run from starting.
        // The emblem asks for nothing, so an answer for it would be left over.
        if (opened != 0) {
            Prompts().QueueFileName(std::nullopt);
        }
        QTest::keyClick(pressed, Qt::Key(key));
        if (opened == 0) {
            QVERIFY(f.Panel4.isVisible());
            QVERIFY(Prompts().Asked().empty());
        } else {
            QCOMPARE(AskedKinds(), std::vector<PromptKind>{PromptKind::OpenFile});
            QCOMPARE(Form().OpenDialog1.title, opened == 1
                                                   ? QString("datei zum verschlüsseln auswählen..")
                                                   : QString("datei zum decodieren auswählen.."));
        }
        // A click runs a command but leaves the keyboard where it was.
        f.Edit1.setFocus();
        Prompts().QueueFileName(std::nullopt);
        Click(f.SpeedButton2);
        // In the emblem rows the information panel is still open and holds the keyboard, so the
        // field cannot get it back there.
        QVERIFY(f.Edit1.hasFocus() || opened == 0);
        // Their caption colour leaves the greyed look of a disabled button alone.
        const QPalette colours = f.SpeedButton1.palette();
        QCOMPARE(colours.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
        QVERIFY(colours.color(QPalette::Disabled, QPalette::ButtonText) != QColor(Qt::black));
    }

    // Keys that are no characters, and the modifiers of shortcuts, start nothing and type
    // nothing into the field.
    void shortcutAttemptsDoNothing() {
        TForm1& f = Form();
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClicks(&f.Edit1, "geheim");
        // Alt and Meta are tried with letters that are often shortcuts. Ctrl is left out, since a
        // QLineEdit has actions of its own for Ctrl+C and Ctrl+X.
        for (const char letter : {'c', 'd', 'q', 'x'}) {
            for (const auto modifier : {Qt::AltModifier, Qt::MetaModifier}) {
                QTest::keyClick(&f.Edit1, letter, modifier);
            }
        }
        // Return in the field must not press a command the way a dialog's default button would,
        // and Escape closes nothing while neither a run nor the panel is there.
        QTest::keyClick(&f.Edit1, Qt::Key_Return);
        QTest::keyClick(&f.Edit1, Qt::Key_Escape);
        QCOMPARE(f.Edit1.text(), QString("geheim"));
        QVERIFY(Prompts().Asked().empty());
        QVERIFY(!f.Panel4.isVisible());
    }

    // The information panel takes the keyboard while it shows, so that nothing is typed unseen
    // into the field it covers; Escape or "aha !" closes it and gives the keyboard back.
    void informationPanelTakesTheKeyboard_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("fromEmblem");
        QTest::newRow("Escape, opened by a click") << true << false;
        QTest::newRow("aha !, opened by a click") << false << false;
        QTest::newRow("Escape, opened from the keyboard") << true << true;
    }
    void informationPanelTakesTheKeyboard() {
        QFETCH(bool, byEscape);
        QFETCH(bool, fromEmblem);
        TForm1& f = Form();
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClicks(&f.Edit1, "geheim");
        if (fromEmblem) {
            // Three Tabs lead from the field past both commands to the emblem.
            for (int tab = 0; tab < 3; ++tab) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QTest::keyClick(&f.Image1, Qt::Key_Space);
        } else {
            Click(f.Image1);
        }
        // The widget that must get the keyboard back. The emblem takes the focus by Tab but not by
        // a click, so after a click the field still had it when the panel opened.
        QWidget* const before = fromEmblem ? static_cast<QWidget*>(&f.Image1) : &f.Edit1;
        QVERIFY(f.Panel4.isVisible());
        QVERIFY(f.Button1.hasFocus());
        // The open window's round takes four Tabs, so six would come past the field or a command
        // if one of them could still be reached.
        for (int tab = 0; tab < 6; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(!f.Edit1.hasFocus() && !f.SpeedButton1.hasFocus() &&
                    !f.SpeedButton2.hasFocus());
        }
        // Sent to whatever has the focus, as a real keyboard would do. Sent to the field directly,
        // the keys would get there in spite of the panel.
        QTest::keyClicks(QApplication::focusWidget(), "xyz");
        QCOMPARE(f.Edit1.text(), QString("geheim"));
        if (byEscape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            Click(f.Button1);
        }
        QVERIFY(!f.Panel4.isVisible());
        QCOMPARE(QApplication::focusWidget(), before);
        // The focus policies must be back at their values once the panel is closed: the field
        // reached by Tab and click, the commands by Tab alone.
        QCOMPARE(f.Edit1.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(f.SpeedButton1.focusPolicy(), Qt::TabFocus);
    }

    // Only a left click on the emblem opens the information panel.
    void emblemOpensTheInformationOnALeftClick() {
        TForm1& f = Form();
        // The right button comes first, while the panel is still closed. After the left click an
        // open panel would prove nothing about it.
        QTest::mouseClick(&f.Image1, Qt::RightButton, {}, {60, 60});
        QVERIFY(!f.Panel4.isVisible());
        QTest::mouseClick(&f.Image1, Qt::LeftButton, {}, {60, 60});
        QVERIFY(f.Panel4.isVisible());
        QVERIFY(!f.Image1.pixmap().isNull());
        QCOMPARE(f.Image1.pixmap().size(), QSize(124, 122)); // drawn unscaled, cut at 121 x 121
        QVERIFY(!f.Image1.hasScaledContents());
    }

    // Asks which widget lies on top at the centre of each covered control, before the panel opens,
    // while it shows and after it has closed. Panel4 spans 40 to 561 across and 40 to 209 down, so
    // even the lowest of these centres, Panel2's at 296, 180, lies under it.
    void informationPanelCoversTheControls() {
        TForm1& f = Form();
        const std::vector<QWidget*> covered = {&f.Edit1, &f.SpeedButton1, &f.SpeedButton2,
                                               &f.Panel2, &f.Panel3};
        const auto topAt = [&](QWidget* control) {
            return f.childAt(control->geometry().center());
        };
        // The hit may be the panel itself or one of the labels in it; either keeps the mouse from
        // the control below.
        const auto onPanel4 = [&](QWidget* widget) {
            return widget == &f.Panel4 || f.Panel4.isAncestorOf(widget);
        };
        for (QWidget* control : covered) {
            QCOMPARE(topAt(control), control);
        }
        Click(f.Image1);
        QVERIFY(f.Panel4.isVisible());
        for (QWidget* control : covered) {
            QVERIFY(onPanel4(topAt(control)));
        }
        // A click where a command was reaches the panel, not the command.
        QTest::mouseClick(&f, Qt::LeftButton, {}, f.SpeedButton1.geometry().center());
        QVERIFY(Prompts().Asked().empty());
        Click(f.Button1);
        QVERIFY(!f.Panel4.isVisible());
        for (QWidget* control : covered) {
            QCOMPARE(topAt(control), control);
        }
    }

    // As the information panel warns: of two files of the same length coded under one password,
    // one known file gives away the other, whose bytes are the coded files' bytewise difference,
    // only shuffled.
    void sameLengthFilesUnderOnePasswordRevealEachOther() {
        const QString zeros = Path("nullen.bin");
        const QString letter = Path("brief.txt");
        const ByteString text = ToByteString("treffen morgen um acht am alten bahnhof, allein");
        // As many zeros as the letter has bytes. Only files of equal length are treated alike
        // under one password, so the sizes must agree.
        WriteBytes(zeros, ByteString(text.size(), 0));
        WriteBytes(letter, text);
        Form().Edit1.setText("geheim");
        for (const QString& input : {zeros, letter}) {
            Prompts().QueueFileName(input);
            Prompts().QueuePassword(QString("geheim"));
            Prompts().QueueFileName(input + ".kal");
            ClickCommand(Form().SpeedButton1);
        }
        const ByteString codedZeros = ReadBytes(zeros + ".kal");
        const ByteString codedLetter = ReadBytes(letter + ".kal");
        QCOMPARE(codedLetter.size(), text.size());
        QVERIFY(codedLetter != text);
        // The difference is taken modulo 256, which the cast sees to: 5 - 250 = -245 becomes 11.
        ByteString difference(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            difference[i] = static_cast<std::uint8_t>(codedLetter[i] - codedZeros[i]);
        }
        QVERIFY(difference != text);
        // Compares how often each byte occurs and not where it stands. Together with the check
        // before, it says that the letter's bytes are all there, but in another order.
        QVERIFY(std::is_permutation(difference.begin(), difference.end(), text.begin()));
        QVERIFY(Form().Label9.text().contains("gleich langen dateien mit gleichem passwort"));
    }

    // The emblem still works while the commands are switched off. Its click is handled inside the
    // run, which must go on to its normal end with the panel open.
    void informationPanelOpensDuringRun() {
        const QString input = Path("ein.bin");
        // One byte more than a block makes the run go over two blocks.
        WriteBytes(input, SampleText(BlockSize + 1));
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(Path("aus.bin"));
        const RunSample sample = ClickCommand(Form().SpeedButton1, [&] { Click(Form().Image1); });
        QVERIFY(sample.taken);
        QVERIFY(Form().Panel4.isVisible());
        QCOMPARE(Last(PromptKind::Message).text, EncodeEnd);
    }

    // A close or Escape during a run asks whether to stop it. Ja stops it at the next block and
    // leaves no output (an old one whole); Nein lets it finish. A second close while the
    // question shows closes nothing.
    void stopQuestionDuringRun_data() {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("close, Ja") << true << true << false;
        QTest::newRow("close, Ja, old output") << true << true << true;
        QTest::newRow("close, Nein") << true << false << false;
        QTest::newRow("Escape, Ja") << false << true << false;
        QTest::newRow("Escape, Nein, old output") << false << false << true;
    }
    void stopQuestionDuringRun() {
        QFETCH(bool, byClose);
        QFETCH(bool, yes);
        QFETCH(bool, replacing);
        const QString input = Path("ein.bin");
        const QString output = Path("aus.bin");
        WriteBytes(input, SampleText(20 * BlockSize));
        const ByteString old = ToByteString("alter inhalt");
        if (replacing) {
            WriteBytes(output, old);
            Prompts().QueueAnswer(Answer::Yes);
        }
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(output);
        Prompts().QueueAnswer(yes ? Answer::Yes : Answer::No);
        int progressAtQuestion = -1;
        bool visibleAfterSecondClose = false;
        Prompts().OnPrompt([&](const PromptRecord& record) {
            if (record.kind == PromptKind::Question && record.text == "Lauf abbrechen?") {
                progressAtQuestion = Form().Fortschritt.value();
                Form().close(); // a second close while asking
                visibleAfterSecondClose = Form().isVisible();
            }
        });
        const RunSample sample = ClickCommand(Form().SpeedButton1, [&] {
            if (byClose) {
                Form().close();
            } else {
                QTest::keyClick(&Form(), Qt::Key_Escape);
            }
        });
        QVERIFY(sample.taken);
        QVERIFY(progressAtQuestion >= 0 && progressAtQuestion < 100);
        QVERIFY(visibleAfterSecondClose);
        const auto stops =
            std::count_if(Prompts().Asked().begin(), Prompts().Asked().end(),
                          [](const PromptRecord& r) { return r.text == "Lauf abbrechen?"; });
        QCOMPARE(stops, 1);
        QCOMPARE(Last(PromptKind::Message).text,
                 yes ? QString("abgebrochen – es wurde nichts geschrieben.") : EncodeEnd);
        if (yes) {
            QCOMPARE(QFileInfo::exists(output), replacing);
            if (replacing) {
                QCOMPARE(ReadBytes(output), old);
            }
            QCOMPARE(QDir(window_->Folder().path()).entryList(QDir::Files | QDir::Hidden).size(),
                     qsizetype(replacing ? 2 : 1));
        } else {
            QCOMPARE(ReadBytes(output).size(), std::size_t(20 * BlockSize));
        }
        QVERIFY(!OpenFiles().contains(QFileInfo(input).canonicalFilePath()));
        // Closed by Ja to a close; open after Nein and after Escape.
        QCOMPARE(Form().isVisible(), !(byClose && yes));
        QVERIFY(!Form().Running());
    }

    // Closed, the window leaves nothing in the password field, not even to undo.
    void closeEmptiesThePasswordField() {
        QTest::keyClicks(&Form().Edit1, "geheim");
        QVERIFY(Form().close());
        QVERIFY(Form().Edit1.text().isEmpty());
        // QLineEdit's clear() can be undone, while setText() drops the history. An empty field
        // alone would therefore not show that the password is gone.
        Form().Edit1.undo();
        QVERIFY(Form().Edit1.text().isEmpty());
    }

    // A file error ends the run with the error box and leaves the window ready for the next.
    void fileErrorLeavesTheWindowUsable_data() {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("input missing") << true;
        QTest::newRow("output cannot be created") << false;
    }
    void fileErrorLeavesTheWindowUsable() {
        QFETCH(bool, atOpen);
        const QString input = Path("da.bin");
        WriteBytes(input, SampleText(50));
        const QString missing = Path("fehlt.bin");
        // The folders in this path do not exist, so the output cannot be created, whoever runs the
        // test.
        const QString unreachable = Path("kein/ordner/aus.bin");
        Prompts().QueueFileName(atOpen ? missing : input);
        // A missing input is reported before the save dialog, so a name queued for that row would
        // be left over.
        if (!atOpen) {
            Prompts().QueueFileName(unreachable);
        }
        // The same failure is brought about with a codec alone, and its text is what the window
        // must show. In the first row OpenInput throws and CreateOutput is not reached; in the
        // second it is CreateOutput that throws.
        std::string expected;
        try {
            BlockFileCodec probe;
            probe.OpenInput(QFile::encodeName(atOpen ? missing : input).toStdString());
            probe.CreateOutput(QFile::encodeName(unreachable).toStdString());
        } catch (const FileError& error) {
            expected = GermanErrorText(error);
        }
        // Empty would mean that nothing was thrown, and the comparison below would have no text to
        // hold the window to.
        QVERIFY(!expected.empty());

        ClickCommand(Form().SpeedButton1);
        const auto& error = Last(PromptKind::Error);
        QCOMPARE(error.text, QString::fromStdString(expected));
        QCOMPARE(error.title, QString("Kalvero 2000"));
        QCOMPARE(AskedKinds().back(), PromptKind::Error);
        const auto kinds = AskedKinds();
        QCOMPARE(std::count(kinds.begin(), kinds.end(), PromptKind::Message), 0);
        QVERIFY(!Form().Fortschritt.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!OpenFiles().contains(QFileInfo(input).canonicalFilePath()));
        QVERIFY(Form().SpeedButton1.isEnabled() && Form().SpeedButton2.isEnabled());
        EncodesTheNextFileAsUsual();
    }

    // A device never ends: picked in the open dialog it is refused before anything is written,
    // and the window runs the next file as usual. No save name is queued, so a device taken as
    // an input asks for one in vain and the test fails instead of filling the disk.
    void deviceAsInputEndsWithTheErrorBox() {
        const QString device = QString::fromLatin1("/dev/zero");
        std::string expected;
        // Opening is enough to be refused, so the probe needs no output.
        try {
            BlockFileCodec probe;
            probe.OpenInput(QFile::encodeName(device).toStdString());
        } catch (const FileError& error) {
            expected = GermanErrorText(error);
        }
        QVERIFY(expected.find("ist ein Gerät") != std::string::npos);
        Prompts().QueueFileName(device);
        ClickCommand(Form().SpeedButton1);
        // The error follows the open dialog directly. Not even the warning about the empty
        // password comes between, so the device is refused as soon as it is chosen.
        QCOMPARE(AskedKinds(), (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Error}));
        QCOMPARE(Last(PromptKind::Error).text, QString::fromStdString(expected));
        QCOMPARE(Last(PromptKind::Error).title, QString("Kalvero 2000"));
        QVERIFY(!Form().Fortschritt.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!OpenFiles().contains(device));
        QVERIFY(Form().SpeedButton1.isEnabled() && Form().SpeedButton2.isEnabled());
        EncodesTheNextFileAsUsual();
    }

    // A FIFO that no one reads would hold the window still in its open: it is refused at once,
    // and one with a reader takes the coded bytes.
    void fifoAsOutputWaitsForNoReader() {
        const QString input = Path("da.bin");
        WriteBytes(input, SampleText(50));
        const QString fifo = Path("fifo");
        const std::string fifoPath = QFile::encodeName(fifo).toStdString();
        QCOMPARE(::mkfifo(fifoPath.c_str(), 0600), 0);
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(fifo);
        ClickCommand(Form().SpeedButton1);
        // The save dialog has been answered by then, as a reader is looked for only when the
        // output is opened. There is no question about overwriting, although the name exists:
        // nothing in a FIFO could be lost.
        QCOMPARE(AskedKinds(), (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Warning,
                                                        PromptKind::SaveFile, PromptKind::Error}));
        QCOMPARE(Last(PromptKind::Error).text,
                 QString::fromStdString(GermanErrorText(FileOperation::NoReader, fifoPath, 0)));
        QVERIFY(Form().SpeedButton1.isEnabled() && Form().SpeedButton2.isEnabled());

        // A non-blocking open for reading succeeds at once without a writer. From here on the FIFO
        // has a reader, which is all that differs from the run before.
        const int reader = ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        Prompts().ClearRecord();
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(fifo);
        ClickCommand(Form().SpeedButton1);
        QCOMPARE(Last(PromptKind::Message).text, EncodeEnd);
        char coded[100];
        // Read only after the run, by the same thread. That works because 50 bytes fit into the
        // pipe's buffer, so the window's write does not wait for them to be taken out.
        QCOMPARE(::read(reader, coded, sizeof coded), ssize_t(50));
        ::close(reader);
    }

    // A terminal as the output takes decoded text, worth reading there, and refuses coded bytes,
    // which would garble it: the rule of kalvero-cli.
    void terminalAsOutputTakesOnlyDecodedText() {
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        QVERIFY(::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
        const QString screen = QFile::decodeName(::ptsname(terminal));
        const QString plain = Path("gruss.txt");
        const ByteString text = ByteString{'g', 'u', 't', 'e', 'n', ' ', 't', 'a', 'g'};
        WriteBytes(plain, text);
        const QString coded = Path("gruss.kal");
        WriteBytes(coded, CodecOutput(plain, Path("ref"), Direction::Encode, DefaultPassword()));

        Prompts().QueueFileName(coded);
        Prompts().QueueFileName(screen);
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(Last(PromptKind::Message).text, DecodeEnd);
        char shown[64];
        QCOMPARE(::read(terminal, shown, sizeof shown), ssize_t(text.size()));
        QCOMPARE(ByteString(shown, shown + text.size()), text);

        Prompts().ClearRecord();
        Prompts().QueueFileName(plain);
        Prompts().QueueFileName(screen);
        ClickCommand(Form().SpeedButton1);
        QCOMPARE(Last(PromptKind::Error).text,
                 QString::fromStdString(GermanErrorText(
                     FileOperation::ToTerminal, QFile::encodeName(screen).toStdString(), 0)));
        ::close(terminal);
    }

    // A FIFO as the input would hold the window in its open until someone writes to it: it is
    // refused at once, in either run, and the window stays usable.
    void fifoAsInputIsRefusedAtOnce_data() { AddRunColumns(); }
    void fifoAsInputIsRefusedAtOnce() {
        QFETCH(bool, encode);
        const QString fifo = Path("eingang");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Nobody opens the other end in this test. A window that opened the FIFO and waited would
        // hang here, and the test with it.
        Prompts().QueueFileName(fifo);
        ClickCommand(Command(encode));
        QCOMPARE(AskedKinds(), (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Error}));
        QCOMPARE(Last(PromptKind::Error).text,
                 "Die Eingabe „" + fifo +
                     "“ ist eine Pipe (FIFO). Das Fenster liest aus keiner Pipe, denn es müsste "
                     "warten, bis ein anderes Programm hineinschreibt; kalvero-cli kann es. Es "
                     "wurde nichts geschrieben.");
        QVERIFY(!OpenFiles().contains(fifo));
        EncodesTheNextFileAsUsual();
    }

    // Encoding asks for the password again; only the same password codes the file. Decoding
    // asks once.
    void passwordAskedAgainWhenEncoding_data() {
        QTest::addColumn<bool>("encode");
        // No value stands for a dialog that was cancelled. In the decode row the password is not
        // asked for again at all, so the value is not used there.
        QTest::addColumn<std::optional<QString>>("repeated");
        QTest::addColumn<bool>("written");
        QTest::newRow("encode, the same") << true << std::optional<QString>("geheim") << true;
        QTest::newRow("encode, a typo") << true << std::optional<QString>("gehiem") << false;
        QTest::newRow("encode, one more character")
            << true << std::optional<QString>("geheimd") << false;
        QTest::newRow("encode, cancelled") << true << std::optional<QString>() << false;
        QTest::newRow("decode, asked once") << false << std::optional<QString>() << true;
    }
    void passwordAskedAgainWhenEncoding() {
        QFETCH(bool, encode);
        QFETCH(std::optional<QString>, repeated);
        QFETCH(bool, written);
        const QString input = Path("brief.txt");
        const QString output = Path("brief.kal");
        WriteBytes(input, ToByteString("lieber hans, bis morgen."));
        Form().Edit1.setText("geheim");
        Prompts().QueueFileName(input);
        if (encode) {
            Prompts().QueuePassword(repeated);
        }
        // The save dialog comes only after the passwords have been found to agree, so a name
        // queued for the other rows would be left over.
        if (written) {
            Prompts().QueueFileName(output);
        }
        ClickCommand(Command(encode));
        std::vector<PromptKind> expected = {PromptKind::OpenFile};
        if (encode) {
            expected.push_back(PromptKind::Password);
            QCOMPARE(Last(PromptKind::Password).title, QString("Passwort wiederholen"));
        }
        if (written) {
            expected.push_back(PromptKind::SaveFile);
            expected.push_back(PromptKind::Message);
        } else if (repeated) {
            // A repeated password that differs ends with an error, a cancelled dialog ends without
            // a word. Neither row gets as far as a save dialog.
            expected.push_back(PromptKind::Error);
            QCOMPARE(Last(PromptKind::Error).text,
                     QString("Die Passwörter stimmen nicht überein. Es wurde nichts geschrieben."));
        }
        QCOMPARE(AskedKinds(), expected);
        QCOMPARE(QFileInfo::exists(output), written);
        QVERIFY(!OpenFiles().contains(QFileInfo(input).canonicalFilePath()));
        // The password stays in the field whatever came of the run, so a typo in the repetition
        // does not mean typing both again.
        QCOMPARE(Form().Edit1.text(), QString("geheim"));
    }

    // Started by a file manager's action for a file, the window asks for the password before
    // any file dialog, twice when encoding; nothing is coded before, and an empty one still
    // means the built-in password with its warning. The file is what the open dialog offers.
    void offeredRunAsksThePasswordFirst_data() {
        QTest::addColumn<bool>("encode");
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<std::optional<QString>>("repeated");
        QTest::addColumn<bool>("written");
        using P = std::optional<QString>;
        QTest::newRow("encode") << true << P("geheim") << P("geheim") << true;
        QTest::newRow("encode, not repeated alike") << true << P("geheim") << P("gehiem") << false;
        QTest::newRow("encode, repeat cancelled") << true << P("geheim") << P() << false;
        QTest::newRow("encode, empty") << true << P("") << P() << true;
        QTest::newRow("encode, cancelled") << true << P() << P() << false;
        QTest::newRow("decode") << false << P("geheim") << P() << true;
        QTest::newRow("decode, empty") << false << P("") << P() << true;
        QTest::newRow("decode, cancelled") << false << P() << P() << false;
    }
    void offeredRunAsksThePasswordFirst() {
        QFETCH(bool, encode);
        QFETCH(std::optional<QString>, typed);
        QFETCH(std::optional<QString>, repeated);
        QFETCH(bool, written);
        const QString input = Path("brief.txt");
        const QString output = Path("brief.kal");
        WriteBytes(input, ToByteString("lieber hans, bis morgen."));
        Form().OfferInput(input);
        Prompts().QueuePassword(typed);
        const bool asksAgain = encode && typed && !typed->isEmpty();
        if (asksAgain) {
            Prompts().QueuePassword(repeated);
        }
        if (written) {
            Prompts().QueueOfferedFileName();
            Prompts().QueueFileName(output);
        }
        Form().StartOfferedRun(encode ? Direction::Encode : Direction::Decode);

        std::vector<PromptKind> expected = {PromptKind::Password};
        QVERIFY(Prompts().Asked().front().text.contains("„brief.txt“"));
        if (asksAgain) {
            expected.push_back(PromptKind::Password);
            QCOMPARE(Last(PromptKind::Password).title, QString("Passwort wiederholen"));
        }
        if (encode && typed && typed->isEmpty()) {
            expected.push_back(PromptKind::Warning);
            QVERIFY(Last(PromptKind::Warning).text.contains("Standardpasswort"));
        }
        if (asksAgain && repeated && repeated != typed) {
            expected.push_back(PromptKind::Error);
        }
        if (written) {
            expected.insert(expected.end(),
                            {PromptKind::OpenFile, PromptKind::SaveFile, PromptKind::Message});
            QCOMPARE(Last(PromptKind::OpenFile).text, input);
            const ByteString password =
                typed->isEmpty() ? DefaultPassword() : PasswordBytes(typed->toStdString());
            QCOMPARE(ReadBytes(output),
                     CodecOutput(input, Path("ref"), encode ? Direction::Encode : Direction::Decode,
                                 password));
        }
        QCOMPARE(AskedKinds(), expected);
        QCOMPARE(QFileInfo::exists(output), written);
        QVERIFY(!Form().Running());
        QVERIFY(!OpenFiles().contains(QFileInfo(input).canonicalFilePath()));
    }

    // A file dropped on the form while an encode codes is offered for the next run and wins
    // over what the encode made, as one dropped after it does.
    void aFileDroppedWhileCodingIsOfferedNext() {
        const QString input = Path("brief.txt");
        const QString dropped = Path("spaeter.kal");
        WriteBytes(input, SampleText(40 * BlockSize));
        WriteBytes(dropped, SampleText(10));
        Form().Edit1.setText("geheim");
        Prompts().QueueFileName(input);
        Prompts().QueuePassword(QString("geheim"));
        Prompts().QueueFileName(Path("brief.kal"));
        const RunSample sample = ClickCommand(Form().SpeedButton1, [this, &dropped] {
            QMimeData file;
            file.setUrls({QUrl::fromLocalFile(dropped)});
            const QPoint at = Form().rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&Form(), &enter);
            QDropEvent drop(at, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&Form(), &drop);
            QCoreApplication::processEvents(); // the drop is taken while the run codes
        });
        QVERIFY(sample.taken);
        QCOMPARE(Last(PromptKind::Message).text, EncodeEnd);
        QVERIFY(Form().windowTitle().endsWith("spaeter.kal"));

        Prompts().ClearRecord();
        Prompts().QueueFileName(std::nullopt);
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(Last(PromptKind::OpenFile).text, dropped);
    }

    // After an encode, the decode offers the file just made and a name still free: Return in
    // each dialog decodes into a new file, and the coded one stays as it was.
    void decodeAfterEncodeOffersTheCodedFile() {
        const QString input = Path("brief.txt");
        const QString coded = Path("brief.kal");
        const ByteString letter = ToByteString("lieber hans, bis morgen.");
        WriteBytes(input, letter);
        WriteBytes(Path("brief (decodiert).txt"), ToByteString("schon da"));
        Form().Edit1.setText("geheim");
        Prompts().QueueFileName(input);
        Prompts().QueuePassword(QString("geheim"));
        Prompts().QueueFileName(coded);
        ClickCommand(Form().SpeedButton1);
        const ByteString codedBytes = ReadBytes(coded);
        QCOMPARE(codedBytes.size(), letter.size());

        Prompts().ClearRecord();
        Prompts().QueueOfferedFileName();
        Prompts().QueueOfferedFileName();
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(AskedKinds(), (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::SaveFile,
                                                        PromptKind::Message}));
        QCOMPARE(Last(PromptKind::OpenFile).text, coded);
        QCOMPARE(Last(PromptKind::SaveFile).text, Path("brief (decodiert 2).txt"));
        QCOMPARE(ReadBytes(coded), codedBytes);
        QCOMPARE(ReadBytes(Path("brief (decodiert 2).txt")), letter);
        QCOMPARE(ReadBytes(Path("brief (decodiert).txt")), ToByteString("schon da"));

        // Only the run right after the encode: the next decode offers the names last chosen.
        Prompts().ClearRecord();
        Prompts().QueueFileName(std::nullopt);
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(Last(PromptKind::OpenFile).text, coded);
        QCOMPARE(Form().SaveDialog1.fileName, Path("brief (decodiert 2).txt"));
    }

    // A file offered after the encode wins over what the encode made; a decode after an encode
    // whose coded file is gone offers the names last chosen.
    void decodeAfterEncodeYieldsToAnOfferedFile_data() {
        QTest::addColumn<bool>("offerAnother");
        QTest::newRow("another file offered") << true;
        QTest::newRow("the coded file removed") << false;
    }
    void decodeAfterEncodeYieldsToAnOfferedFile() {
        QFETCH(bool, offerAnother);
        const QString input = Path("brief.txt");
        const QString coded = Path("brief.kal");
        WriteBytes(input, ToByteString("lieber hans"));
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(coded);
        ClickCommand(Form().SpeedButton1);
        const QString other = Path("anderes.kal");
        if (offerAnother) {
            WriteBytes(other, ToByteString("xyz"));
            Form().OfferInput(other);
        } else {
            QVERIFY(QFile::remove(coded));
        }
        Prompts().ClearRecord();
        Prompts().QueueFileName(std::nullopt);
        ClickCommand(Form().SpeedButton2);
        QCOMPARE(Last(PromptKind::OpenFile).text, offerAnother ? other : input);
        QCOMPARE(Form().SaveDialog1.fileName, coded);
    }

    // After a run the keyboard is back on the command that was pressed, whatever the run's
    // end; a click leaves it where it was.
    void focusReturnsToThePressedCommand_data() {
        QTest::addColumn<bool>("encode");
        QTest::addColumn<int>("end"); // 0: coded, 1: save dialog cancelled, 2: error
        QTest::newRow("encode, coded") << true << 0;
        QTest::newRow("decode, coded") << false << 0;
        QTest::newRow("decode, cancelled") << false << 1;
        QTest::newRow("encode, failed") << true << 2;
    }
    void focusReturnsToThePressedCommand() {
        QFETCH(bool, encode);
        QFETCH(int, end);
        TForm1& f = Form();
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        const QString input = Path("brief.txt");
        WriteBytes(input, SampleText(3 * BlockSize));
        QPushButton& command = Command(encode);
        command.setFocus(Qt::TabFocusReason);
        QVERIFY(command.hasFocus());
        Prompts().QueueFileName(end == 2 ? Path("fehlt.txt") : input);
        if (end != 2) {
            Prompts().QueueFileName(end == 1 ? std::optional<QString>() : Path("aus.bin"));
        }
        QTest::keyClick(&command, Qt::Key_Return);
        QCOMPARE(Last(PromptKind::OpenFile).title,
                 &command == &f.SpeedButton1 ? QString("datei zum verschlüsseln auswählen..")
                                             : QString("datei zum decodieren auswählen.."));
        if (end == 2) {
            QCOMPARE(AskedKinds().back(), PromptKind::Error);
        }
        QCOMPARE(QApplication::focusWidget(), &command);
        QVERIFY(command.isEnabled());
    }

    // A FIFO whose reader stops early is a failed write, said in the error box; the window,
    // which ignores the pipe signal as its start-up sets it, stays usable.
    void brokenPipeIsReportedAsAnError() {
        struct IgnoredPipeSignal {
            void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
            ~IgnoredPipeSignal() { std::signal(SIGPIPE, before); }
        } ignored;
        const QString input = Path("gross.bin");
        WriteBytes(input, SampleText(40 * BlockSize));
        const QString fifo = Path("fifo");
        const std::string fifoPath = QFile::encodeName(fifo).toStdString();
        QCOMPARE(::mkfifo(fifoPath.c_str(), 0600), 0);
        const int reader = ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(fifo);
        // The reader takes the first bytes and goes, while the window is still writing.
        std::thread early([reader] {
            char some[100];
            // Nothing to read (no writer yet, or an empty pipe) until the window writes.
            for (int tries = 0; tries < 2000 && ::read(reader, some, sizeof some) <= 0; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::close(reader);
        });
        ClickCommand(Form().SpeedButton1);
        early.join();
        QCOMPARE(AskedKinds(), (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Warning,
                                                        PromptKind::SaveFile, PromptKind::Error}));
        QVERIFY2(Last(PromptKind::Error).text.contains("Die Gegenseite der Pipe wurde geschlossen"),
                 qPrintable(Last(PromptKind::Error).text));
        QVERIFY(Form().SpeedButton1.isEnabled());
        EncodesTheNextFileAsUsual();
    }

    // A name that is not UTF-8 would come back from the toolkit as another name: it is refused
    // with its bytes escaped, and a file of that other spelling is never named.
    void unkeptNamesAreRefused_data() {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QString>("refusal"); // empty: kept
        QTest::newRow("UTF-8") << QByteArray("brief äöü €.txt") << "";
        QTest::newRow("an option") << QByteArray("--encode") << "";
        QTest::newRow("Latin-1") << QByteArray("brief\xe4.txt") << "„brief\\xe4.txt“";
        QTest::newRow("a lone continuation byte") << QByteArray("\x80") << "„\\x80“";
        QTest::newRow("an overlong slash") << QByteArray("a\xc0\xaf") << "„a\\xc0\\xaf“";
        QTest::newRow("the replacement's own bytes, then a bad one")
            << QByteArray("\xef\xbf\xbd\xff") << "„\xef\xbf\xbd\\xff“";
        // As a file manager hands on a Latin-1 name it has already spelt in UTF-8.
        QTest::newRow("spelt with the replacement")
            << QByteArray("brief\xef\xbf\xbd.txt") << "„brief\xef\xbf\xbd.txt“ enthält";
    }
    void unkeptNamesAreRefused() {
        QFETCH(QByteArray, argument);
        QFETCH(QString, refusal);
        const QByteArray name("kalvero");
        const char* const arguments[] = {name.constData(), "--encode", argument.constData()};
        const QString said = UnkeptArgument(3, arguments);
        if (refusal.isEmpty()) {
            QCOMPARE(said, QString());
        } else {
            QVERIFY2(said.contains(QString::fromUtf8(refusal.toUtf8())), qPrintable(said));
            QVERIFY(said.contains("kein UTF-8"));
            QVERIFY(!said.contains(QChar::ReplacementCharacter) || refusal.contains(QChar(0xfffd)));
        }
    }

    // The empty password warns that the built-in one is used, and codes under it.
    void emptyPasswordWarnsFirst() {
        const QString input = Path("brief.txt");
        WriteBytes(input, ToByteString("lieber hans"));
        Prompts().QueueFileName(input);
        Prompts().QueueFileName(Path("brief.kal"));
        ClickCommand(Form().SpeedButton1);
        QCOMPARE(AskedKinds(),
                 (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Warning,
                                          PromptKind::SaveFile, PromptKind::Message}));
        QVERIFY(Last(PromptKind::Warning).text.contains("Standardpasswort"));
        QCOMPARE(ReadBytes(Path("brief.kal")),
                 CodecOutput(input, Path("ref"), Direction::Encode, DefaultPassword()));
    }

    // The end message names the output below its text; a decode whose result looks like random
    // bytes asks there whether the password was right. A coded file of random-looking bytes is
    // no reason to ask after encoding.
    void endMessageNamesTheOutput_data() {
        QTest::addColumn<bool>("encode");
        // "geheIm" differs from the right password in one letter's case only, which must already
        // be enough to turn the result into random-looking bytes.
        QTest::addColumn<QString>("decodeWith"); // the password the coded letter is decoded with
        QTest::addColumn<bool>("asked");
        QTest::newRow("encode") << true << "" << false;
        QTest::newRow("decode, right password") << false << "geheim" << false;
        QTest::newRow("decode, wrong password") << false << "geheIm" << true;
    }
    void endMessageNamesTheOutput() {
        QFETCH(bool, encode);
        QFETCH(QString, decodeWith);
        QFETCH(bool, asked);
        QString text;
        // About 11000 bytes of plain text, enough for its letters to be told from evenly spread
        // bytes.
        for (int line = 0; line < 200; ++line) {
            text += QString("zeile %1: lieber hans, wir sehen uns morgen am bahnhof.\n").arg(line);
        }
        const QString plain = Path("brief.txt");
        const QString coded = Path("brief.kal");
        const QString output = encode ? coded : Path("zurück.txt");
        WriteBytes(plain, ToByteString(text.toStdString()));
        (void)CodecOutput(plain, coded, Direction::Encode, ToByteString("geheim"));
        // In the encode row the password is always the right one; the column matters only to the
        // decode rows.
        Form().Edit1.setText(encode ? QString("geheim") : decodeWith);
        Prompts().QueueFileName(encode ? plain : coded);
        if (encode) {
            Prompts().QueuePassword(QString("geheim"));
            Prompts().QueueAnswer(Answer::Yes); // brief.kal exists
        }
        Prompts().QueueFileName(output);
        ClickCommand(Command(encode));
        QCOMPARE(Last(PromptKind::Message).text, encode ? EncodeEnd : DecodeEnd);
        const QString hint =
            QString("Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort richtig?");
        // Without the question the detail is the bare path. With it, a blank line sets the two
        // apart.
        QCOMPARE(Last(PromptKind::Message).detail, asked ? output + "\n\n" + hint : output);
    }

    // Input and output the same file: the question says that the input itself is replaced.
    void sameFileAsInputAndOutputIsSaid_data() { AddRunColumns(); }
    void sameFileAsInputAndOutputIsSaid() {
        QFETCH(bool, encode);
        const QString file = Path("brief.txt");
        WriteBytes(file, ToByteString("lieber hans"));
        // A symbolic link: the two names differ although they lead to one file, so comparing the
        // paths as text would not be enough.
        QVERIFY(QFile::link(file, Path("verweis.txt")));
        Prompts().QueueFileName(file);
        Prompts().QueueFileName(Path("verweis.txt")); // the same file by another name
        // The No keeps the input from being replaced, so it is still there for the second half of
        // the test.
        Prompts().QueueAnswer(Answer::No);
        ClickCommand(Command(encode));
        QCOMPARE(Last(PromptKind::Question).text, Overwrite);
        QVERIFY(Last(PromptKind::Question)
                    .detail.endsWith(
                        encode
                            ? "\n\nDas ist die Eingabedatei selbst: sie wird durch ihre codierte "
                              "Fassung "
                              "ersetzt."
                            : "\n\nDas ist die Eingabedatei selbst: sie wird durch ihre decodierte "
                              "Fassung ersetzt."));
        // Another file of that name is only asked about.
        Prompts().ClearRecord();
        WriteBytes(Path("anders.txt"), ToByteString("x"));
        Prompts().QueueFileName(file);
        Prompts().QueueFileName(Path("anders.txt"));
        Prompts().QueueAnswer(Answer::No);
        ClickCommand(Command(encode));
        QVERIFY(!Last(PromptKind::Question).detail.contains("Eingabedatei"));
    }

    // A password with characters that have no byte in the code page is refused with the
    // converter's own message. The window shows that text unchanged and closes the input again.
    void passwordWithoutWesternFormIsRefused() {
        const QString input = Path("da.bin");
        WriteBytes(input, SampleText(50));
        const QString password = QString::fromUtf8("\xE5\xAF\x86\xE7\xA0\x81"); // two CJK signs
        Form().Edit1.setText(password);
        std::string expected;
        try {
            (void)PasswordBytes(password.toStdString());
        } catch (const PasswordError& error) {
            expected = error.what();
        }
        QVERIFY(!expected.empty());
        Prompts().QueueFileName(input);
        ClickCommand(Form().SpeedButton1);
        // The refusal comes before the password is asked for again and before the save dialog, so
        // the input's name is the only answer queued.
        QCOMPARE(AskedKinds(), (std::vector<PromptKind>{PromptKind::OpenFile, PromptKind::Error}));
        QCOMPARE(Last(PromptKind::Error).text, QString::fromStdString(expected));
        QVERIFY(!OpenFiles().contains(QFileInfo(input).canonicalFilePath()));
    }

    // A full disk part way leaves no partial file, and an old output whole; the error box says
    // so. A file that appears under a new output's name during the run is not replaced.
    void failedRunLeavesNoPartialFileAndTheOldOneWhole() {
        // Each case lets a run under a typed file name fail at another point: while writing, when
        // the finished file gets its name, or because the input is no longer what was read. In all
        // of them the name chosen for the output must end up holding what was there before or what
        // another program put there, never part of the run's own bytes.
        enum class Fault { FullDisk, NameTaken, InputChanged };
        struct Case {
            const char* name;
            bool oldOutput;
            Fault fault;
        };
        const Case cases[] = {
            {"full disk, new output", false, Fault::FullDisk},
            {"full disk, old output", true, Fault::FullDisk},
            {"name taken during the run", false, Fault::NameTaken},
            {"input changed, new output", false, Fault::InputChanged},
            {"input changed, old output", true, Fault::InputChanged},
        };
        const QString input = Path("ein.bin");
        const QString output = Path("aus.bin");
        const std::string inputPath = QFile::encodeName(input).toStdString();
        const std::string outputPath = QFile::encodeName(output).toStdString();
        const ByteString old = ToByteString("the old output");
        const ByteString other = ToByteString("someone else's");
        for (const Case& c : cases) {
            std::string expected;
            // The pointer is kept to set up the fault. It is used only before MakeWindow takes the
            // object over.
            auto faulty = std::make_unique<testing::FaultyFileSystem>();
            testing::FaultyFileSystem* const files = faulty.get();
            switch (c.fault) {
            case Fault::FullDisk:
                // A disk that fills up one byte short of two blocks.
                files->FullAfter(2 * BlockSize - 1);
                expected = IncompleteOutputText(outputPath);
                break;
            case Fault::NameTaken:
                // Another program takes the output's name just before the run ends.
                files->OnSync([&] { WriteBytes(output, other); });
                // The finished file is renamed to its place at the end. Since the name was free
                // when it was chosen and nobody was asked about overwriting, the rename must fail
                // with EEXIST instead of replacing the other file.
                expected = GermanErrorText(FileOperation::Rename, outputPath, EEXIST);
                break;
            case Fault::InputChanged:
                // Another program appends to the input once the run writes the output.
                files->OnWrite([&, changed = false]() mutable {
                    // exchange returns the value before, so the first write appends to the input
                    // and the later ones leave it alone. The flag lives in the function itself,
                    // which is why it is mutable.
                    if (!std::exchange(changed, true)) {
                        QFile file(input);
                        file.open(QIODevice::Append);
                        file.write("more");
                    }
                });
                // The new file was never put in place: nothing claims it holds a mixture.
                expected = GermanErrorText(FileOperation::Changed, inputPath, 0) + " " +
                           ChangedInputOutputText(outputPath, false);
                break;
            }
            // Each case gets a window and codec on its own faulty file system, so no fault reaches
            // into the next case.
            MakeWindow(std::move(faulty));
            // The case before may have left its old file, or the other program's, under this name.
            // With one there, a case meant for a new output would be asked about overwriting.
            QFile::remove(output);
            // Three blocks against a disk that is full one byte short of two: the run fails part
            // way and not at its first or last byte.
            WriteBytes(input, SampleText(3 * BlockSize));
            if (c.oldOutput) {
                WriteBytes(output, old);
                Prompts().QueueAnswer(Answer::Yes);
            }
            Prompts().QueueFileName(input);
            Prompts().QueueFileName(output);
            ClickCommand(Form().SpeedButton1);
            const QString text = Last(PromptKind::Error).text;
            const QString kept = QString::fromStdString(OldFileKeptText(outputPath));
            // Where an old output was to be replaced, the message ends with a sentence saying that
            // it is still whole. For a taken name there was no old output, so nothing of the kind
            // is added.
            QCOMPARE(text, QString::fromStdString(expected) +
                               (c.oldOutput ? QLatin1Char(' ') + kept : QString()));
            if (c.oldOutput || c.fault == Fault::NameTaken) {
                // The old output must be whole, and so must the file that another program put
                // there during the run.
                QCOMPARE(ReadBytes(output), c.oldOutput ? old : other);
            } else {
                QVERIFY2(!QFileInfo::exists(output), c.name);
            }
            // The run writes under a temporary name first. Such files are hidden, so they must be
            // asked for by name, and none may be left after a failure.
            QCOMPARE(QDir(Path("")).entryList(QDir::Hidden | QDir::Files).filter(".kalvero-"),
                     QStringList());
            QVERIFY(!Form().Fortschritt.isVisible());
            QVERIFY(QApplication::overrideCursor() == nullptr);
        }
    }
};

QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
