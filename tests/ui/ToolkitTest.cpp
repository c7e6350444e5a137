// The toolkit layer on its own: what the window relies on from each control and prompt.
#include "FileFilter.h"
#include "ScriptedPrompts.h"
#include "TAlign.h"
#include "TApplication.h"
#include "TEdit.h"
#include "TFileDialog.h"
#include "TGauge.h"
#include "TImage.h"
#include "TLabel.h"
#include "TPanel.h"
#include "TSpeedButton.h"
#include "Throttle.h"
#include "WidgetPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kalvero;
using namespace std::chrono_literals;

namespace {

// A clock that moves only when told to.
struct ManualClock {
    std::chrono::steady_clock::time_point now{};
    Throttle::Clock Get() {
        return [this] { return now; };
    }
};

// The columns of `image` holding a pixel that differs from the one at `probe`.
std::pair<int, int> InkColumns(const QImage& image, QPoint probe) {
    const QRgb ground = image.pixel(probe);
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 2; y < image.height() - 2; ++y) {
            if (image.pixel(x, y) != ground && x > 1 && x < image.width() - 2) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

class ToolkitTest : public QObject {
    Q_OBJECT

  private slots:
    void throttleLetsThroughOncePerInterval() {
        ManualClock clock;
        Throttle throttle(16ms, clock.Get());
        QVERIFY(throttle.Admit());
        clock.now += 15ms;
        QVERIFY(!throttle.Admit());
        clock.now += 1ms;
        QVERIFY(throttle.Admit());
        // A refused request does not restart the interval.
        clock.now += 10ms;
        QVERIFY(!throttle.Admit());
        clock.now += 6ms;
        QVERIFY(throttle.Admit());
        throttle.Reset();
        QVERIFY(throttle.Admit());
    }

    void filterEntries_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("window's filter") << "alle dateien|*.*|textdateien|*.txt"
                                         << QStringList{"alle dateien (*)", "textdateien (*.txt)"};
        QTest::newRow("several patterns") << "quellen|*.c;*.h" << QStringList{"quellen (*.c *.h)"};
        QTest::newRow("entry without patterns dropped")
            << "texte|*.txt|rest" << QStringList{"texte (*.txt)"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void filterEntries() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(NameFilters(filter), expected);
    }

    void allFilesEntryMatchesNamesWithoutDot() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"LIESMICH", "brief.txt", "bild.png"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto entries = ParseFilter(QStringLiteral("alle dateien|*.*|textdateien|*.txt"));
        QCOMPARE(entries.size(), 2);
        const QDir listing(dir.path());
        QCOMPARE(listing.entryList(entries[0].patterns, QDir::Files, QDir::Name),
                 (QStringList{"LIESMICH", "bild.png", "brief.txt"}));
        QCOMPARE(listing.entryList(entries[1].patterns, QDir::Files, QDir::Name),
                 QStringList{"brief.txt"});
    }

    void gaugeKeepsProgressInRange_data() {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("kept");
        QTest::newRow("below") << -5 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("inside") << 57 << 57;
        QTest::newRow("full") << 100 << 100;
        QTest::newRow("above") << 250 << 100;
    }
    void gaugeKeepsProgressInRange() {
        QFETCH(int, given);
        QFETCH(int, kept);
        TGauge gauge(nullptr);
        gauge.SetProgress(given);
        QCOMPARE(gauge.Progress(), kept);
        QCOMPARE(gauge.Text(), QString::number(kept) + "%");
    }

    void gaugeDrawsBarBorderAndBackground() {
        TGauge gauge(nullptr);
        gauge.resize(200, 18);
        gauge.SetForeColor(Qt::red);
        gauge.SetProgress(50);
        const QImage image = gauge.grab().toImage();
        QCOMPARE(image.pixelColor(0, 9), QColor(Qt::black));
        QCOMPARE(image.pixelColor(199, 9), QColor(Qt::black));
        QCOMPARE(image.pixelColor(5, 9), QColor(Qt::red));
        QCOMPARE(image.pixelColor(194, 9), QColor(Qt::white));
        // The percentage sits in the middle, across both parts.
        const auto [first, last] = InkColumns(image, {194, 9});
        QVERIFY(first < 100 && last > 100);
    }

    // A change is painted at once; further changes in the same display frame wait for the event
    // loop or a flush, and the last state is what ends up on screen.
    void gaugeRepaintsAtOnceAtMostOncePerFrame() {
        ManualClock clock;
        TGauge gauge(nullptr);
        gauge.resize(200, 18);
        gauge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
        gauge.SetRedrawClock(clock.Get());

        gauge.SetProgress(10);
        QCOMPARE(gauge.DrawnProgress(), 10);
        gauge.SetProgress(20);
        gauge.SetForeColor(Qt::gray);
        QCOMPARE(gauge.DrawnProgress(), 10);
        gauge.FlushRedraw();
        QCOMPARE(gauge.DrawnProgress(), 20);
        QCOMPARE(gauge.DrawnForeColor(), QColor(Qt::gray));

        clock.now += DisplayFrame;
        gauge.SetForeColor(Qt::black);
        QCOMPARE(gauge.DrawnForeColor(), QColor(Qt::black));
        clock.now += 1ms;
        gauge.SetProgress(30);
        QCOMPARE(gauge.DrawnProgress(), 20);
        QTRY_COMPARE(gauge.DrawnProgress(), 30); // the event loop paints what was held back
    }

    void panelCaptionCentredWhenItFitsElseFromItsStart_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("centred");
        QTest::newRow("short") << "quelltext" << true;
        QTest::newRow("too wide") << QString(200, QLatin1Char('W')) << false;
    }
    void panelCaptionCentredWhenItFitsElseFromItsStart() {
        QFETCH(QString, caption);
        QFETCH(bool, centred);
        TPanel panel(nullptr);
        panel.resize(300, 25);
        panel.SetColor(Qt::black);
        panel.SetCaptionFont({ArialFont(13), Qt::white});
        panel.SetCaption(caption);
        const QImage image = panel.grab().toImage();
        const auto [first, last] = InkColumns(image, {3, 3});
        QVERIFY(last >= first);
        if (centred) {
            QVERIFY2(std::abs(first - (image.width() - 1 - last)) <= 2,
                     qPrintable(QString("ink from %1 to %2").arg(first).arg(last)));
        } else {
            QVERIFY(first <= 4);
            QVERIFY(last >= image.width() - 4);
        }
    }

    void panelPaintsCaptionChangeAtOnce() {
        ManualClock clock;
        TPanel panel(nullptr);
        panel.resize(300, 25);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.SetRedrawClock(clock.Get());
        panel.SetCaption("erster");
        QCOMPARE(panel.DrawnCaption(), QString("erster"));
        panel.SetCaption("zweiter");
        QCOMPARE(panel.DrawnCaption(), QString("erster"));
        panel.FlushRedraw();
        QCOMPARE(panel.DrawnCaption(), QString("zweiter"));
    }

    void speedButtonIsForTheMouseOnly() {
        QWidget window;
        TEdit edit(&window);
        TSpeedButton button(&window);
        button.setGeometry(0, 30, 100, 30);
        int clicks = 0;
        button.OnClick = [&] { ++clicks; };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        edit.setFocus();

        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(!button.hasFocus());
        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(!button.hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(clicks, 1);

        // Its caption colour leaves the greyed look of a disabled button alone.
        button.SetCaptionFont({ArialFont(16), Qt::black});
        QCOMPARE(button.palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
        QVERIFY(button.palette().color(QPalette::Disabled, QPalette::ButtonText) !=
                QColor(Qt::black));
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    void imageDrawsUnscaledCutAtItsEdgesAndReportsClicks() {
        QImage picture(124, 122, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setPixelColor(120, 120, Qt::red);
        picture.setPixelColor(122, 10, Qt::blue);
        TImage image(nullptr);
        image.resize(121, 121);
        image.SetPicture(picture);
        int clicks = 0;
        image.OnClick = [&] { ++clicks; };

        const QImage shown = image.grab().toImage();
        QCOMPARE(shown.size(), QSize(121, 121));
        QCOMPARE(shown.pixelColor(120, 120), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(119, 119), QColor(Qt::white));

        QTest::mouseClick(&image, Qt::LeftButton, {}, {60, 60});
        QCOMPARE(clicks, 1);
        QTest::mouseClick(&image, Qt::RightButton, {}, {60, 60});
        QCOMPARE(clicks, 1);
    }

    void labelSizesItselfToItsText() {
        TLabel wrapped(nullptr);
        wrapped.resize(120, 10);
        wrapped.SetCaptionFont({ArialFont(13), Qt::black});
        wrapped.SetWordWrap(true);
        wrapped.SetAutoSize(true);
        wrapped.SetCaption("ein wort");
        const int oneLine = wrapped.height();
        wrapped.SetCaption("ein ganzer satz aus vielen worten, der nicht in eine zeile passt");
        QCOMPARE(wrapped.width(), 120);
        QVERIFY(wrapped.height() >= 2 * oneLine);

        TLabel single(nullptr);
        single.SetCaptionFont({ArialFont(11), Qt::black});
        single.SetAutoSize(true);
        single.SetCaption("kurz");
        const int shortWidth = single.width();
        single.SetCaption("etwas laenger");
        QVERIFY(single.width() > shortWidth);
    }

    void labelWithoutColourIsTransparent() {
        QWidget parent;
        parent.resize(50, 50);
        parent.setAutoFillBackground(true);
        QPalette colours = parent.palette();
        colours.setColor(QPalette::Window, Qt::white);
        parent.setPalette(colours);
        TLabel plain(&parent);
        plain.setGeometry(0, 0, 20, 20);
        TLabel bar(&parent);
        bar.setGeometry(25, 0, 20, 20);
        bar.SetColor(QColor(Qt::gray));
        const QImage image = parent.grab().toImage();
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::white));
        QCOMPARE(image.pixelColor(35, 10), QColor(Qt::gray));
    }

    void alignKeepsControlsDocked() {
        QWidget parent;
        parent.resize(565, 349);
        QWidget bottom(&parent);
        bottom.setGeometry(0, 329, 565, 20);
        SetAlign(bottom, TAlign::Bottom);
        QWidget filler(&bottom);
        SetAlign(filler, TAlign::Client, 1);
        QCOMPARE(filler.geometry(), QRect(1, 1, 563, 18));

        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        parent.resize(700, 500);
        QCOMPARE(bottom.geometry(), QRect(0, 480, 700, 20));
        QCOMPARE(filler.geometry(), QRect(1, 1, 698, 18));
    }

    void fileDialogRemembersTheLastChosenName() {
        ScriptedPrompts prompts;
        TSaveDialog dialog(prompts);
        dialog.SetTitle("speichern");
        dialog.SetFilter("alle dateien|*.*");
        prompts.QueueFileName(QString("/tmp/a.bin"));
        prompts.QueueFileName(std::nullopt);
        prompts.QueueFileName(QString("/tmp/b.bin"));

        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName(), QString("/tmp/a.bin"));
        QVERIFY(!dialog.Execute());
        QCOMPARE(dialog.FileName(), QString("/tmp/a.bin"));
        QVERIFY(dialog.Execute());

        const auto& asked = prompts.Asked();
        QCOMPARE(asked.size(), size_t{3});
        QCOMPARE(asked[0].kind, PromptKind::SaveFile);
        QCOMPARE(asked[0].title, QString("speichern"));
        QCOMPARE(asked[0].filter, QString("alle dateien|*.*"));
        QCOMPARE(asked[0].text, QString());
        QCOMPARE(asked[1].text, QString("/tmp/a.bin"));
        QCOMPARE(asked[2].text, QString("/tmp/a.bin"));
        QCOMPARE(dialog.FileName(), QString("/tmp/b.bin"));
        QCOMPARE(prompts.Unanswered(), 0);
    }

    void scriptedPromptsWithoutAnswerCancelAndSayNo() {
        ScriptedPrompts prompts;
        TOpenDialog dialog(prompts);
        QVERIFY(!dialog.Execute());
        QCOMPARE(prompts.AskYesNo("t", "frage?", ""), Answer::No);
        QCOMPARE(prompts.Unanswered(), 2);
    }

    void builtFileDialogCarriesTitleFilterAndName() {
        QTemporaryDir dir;
        const QString last = dir.filePath("vorher.bin");
        const auto dialog = MakeFileDialog({FileDialogKind::Save, "speichern in..",
                                            "alle dateien|*.*|textdateien|*.txt", last, "/"},
                                           nullptr);
        QCOMPARE(dialog->windowTitle(), QString("speichern in.."));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), (QStringList{"alle dateien (*)", "textdateien (*.txt)"}));
        QCOMPARE(dialog->selectedNameFilter(), QString("alle dateien (*)"));
        QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(dialog->defaultSuffix(), QString());
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QString("vorher.bin"));

        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));

        // Without a name yet, the dialog opens in the folder it is given.
        const auto open =
            MakeFileDialog({FileDialogKind::Open, "öffnen", "", "", dir.path()}, nullptr);
        QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(open->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(QDir(open->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    }

    void questionBoxDefaultsToYesAndEscapeMeansNo_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("button");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(QMessageBox::Yes);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QMessageBox::No);
    }
    void questionBoxDefaultsToYesAndEscapeMeansNo() {
        QFETCH(int, key);
        QFETCH(int, button);
        const auto box = MakeQuestionBox("Kalvero 2000", "überschreiben?", "/tmp/a.bin", nullptr);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), QString("überschreiben?"));
        QCOMPARE(box->informativeText(), QString("/tmp/a.bin"));
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box->show(); // not exec: the test must not wait on a modal loop
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QTest::keyClick(box.get(), Qt::Key(key));
        QVERIFY(!box->isVisible());
        QCOMPARE(box->standardButton(box->clickedButton()), QMessageBox::StandardButton(button));
    }

    void messageAndErrorBoxes() {
        const auto message = MakeMessageBox("Kalvero 2000", "fertig", nullptr);
        QCOMPARE(message->icon(), QMessageBox::NoIcon);
        QCOMPARE(message->standardButtons(), QMessageBox::Ok);
        QCOMPARE(message->windowTitle(), QString("Kalvero 2000"));
        QCOMPARE(message->text(), QString("fertig"));
        const auto error = MakeErrorBox("Kalvero 2000", "fehler", nullptr);
        QCOMPARE(error->icon(), QMessageBox::Critical);
        QCOMPARE(error->standardButtons(), QMessageBox::Ok);
    }

    void applicationCursorIsBusyOrNormal() {
        ScriptedPrompts prompts;
        {
            TApplication application(prompts);
            QVERIFY(QApplication::overrideCursor() == nullptr);
            application.SetCursor(TCursor::HourGlass);
            application.SetCursor(TCursor::HourGlass);
            QVERIFY(QApplication::overrideCursor() != nullptr);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            application.SetCursor(TCursor::Default);
            QVERIFY(QApplication::overrideCursor() == nullptr);
            application.SetCursor(TCursor::HourGlass);
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void applicationBoxesCarryItsTitle() {
        ScriptedPrompts prompts;
        TApplication application(prompts);
        application.SetTitle("Kalvero 2000");
        prompts.QueueAnswer(Answer::Yes);
        QCOMPARE(application.AskWarningYesNo("frage", ""), Answer::Yes);
        application.ShowMessage("nachricht");
        application.ShowError("fehler");
        const auto& asked = prompts.Asked();
        QCOMPARE(asked.size(), size_t{3});
        QCOMPARE(asked[0].kind, PromptKind::Question);
        QCOMPARE(asked[1].kind, PromptKind::Message);
        QCOMPARE(asked[2].kind, PromptKind::Error);
        for (const auto& record : asked) {
            QCOMPARE(record.title, QString("Kalvero 2000"));
        }
        QCOMPARE(asked[2].text, QString("fehler"));
    }
};

QTEST_MAIN(ToolkitTest)
#include "ToolkitTest.moc"
