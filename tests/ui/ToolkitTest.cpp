// What the window relies on from its own controls and prompts, each on its own.
#include "Fonts.h"
#include "Gauge.h"
#include "Panel.h"
#include "ScriptedPrompts.h"
#include "Throttle.h"
#include "WidgetPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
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
        Gauge gauge(nullptr);
        gauge.SetProgress(given);
        QCOMPARE(gauge.value(), kept);
        QCOMPARE(gauge.text(), QString::number(kept) + "%");
    }

    void gaugeDrawsBarBorderAndBackground() {
        Gauge gauge(nullptr);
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
        Gauge gauge(nullptr);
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
        Panel panel(nullptr);
        panel.resize(300, 25);
        panel.SetColor(Qt::black);
        panel.setFont(ArialFont(13));
        QPalette colours = panel.palette();
        colours.setColor(QPalette::WindowText, Qt::white);
        panel.setPalette(colours);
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
        Panel panel(nullptr);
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

    void scriptedPromptsWithoutAnswerCancelAndSayNo() {
        ScriptedPrompts prompts;
        QVERIFY(!prompts.AskFileName({FileDialogKind::Open, "t", {}, {}, {}}));
        QCOMPARE(prompts.AskYesNo("t", "frage?", ""), Answer::No);
        QCOMPARE(prompts.Unanswered(), 2);
    }

    void builtFileDialogCarriesTitleFilterAndName() {
        QTemporaryDir dir;
        const QString last = dir.filePath("vorher.bin");
        const QStringList filters = {"alle dateien (*)", "textdateien (*.txt)"};
        const auto dialog =
            MakeFileDialog({FileDialogKind::Save, "speichern in..", filters, last, "/"}, nullptr);
        QCOMPARE(dialog->windowTitle(), QString("speichern in.."));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), filters);
        QCOMPARE(dialog->selectedNameFilter(), QString("alle dateien (*)"));
        QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(dialog->defaultSuffix(), QString());
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QString("vorher.bin"));

        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));

        // Without a name yet, the dialog opens in the folder it is given.
        const auto open =
            MakeFileDialog({FileDialogKind::Open, "öffnen", {}, "", dir.path()}, nullptr);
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

    // A file name is shown as it is: no tag in it turns the box's text or details into markup.
    void boxesShowNamesAsPlainText_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("question") << 0;
        QTest::newRow("message") << 1;
        QTest::newRow("error") << 2;
    }
    void boxesShowNamesAsPlainText() {
        QFETCH(int, kind);
        const QString text = "Die Datei „/tmp/<h1>riesig<img src=x>“ fehlt.";
        const QString details = "/tmp/<b>fett</b>\n4 Bytes";
        QVERIFY(Qt::mightBeRichText(text) && Qt::mightBeRichText(details));
        const std::unique_ptr<QMessageBox> box =
            kind == 0   ? MakeQuestionBox("Kalvero 2000", text, details, nullptr)
            : kind == 1 ? MakeMessageBox("Kalvero 2000", text, nullptr)
                        : MakeErrorBox("Kalvero 2000", text, nullptr);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QStringList shown;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                shown.append(label->text());
            }
        }
        QVERIFY2(shown.contains(text), qPrintable(shown.join('|')));
        QCOMPARE(shown.contains(details), kind == 0);
        box->hide();
    }
};

QTEST_MAIN(ToolkitTest)
#include "ToolkitTest.moc"
