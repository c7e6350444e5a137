// What the window relies on from its own controls and prompts, each on its own.
#include "FontScale.h"
#include "Fonts.h"
#include "Gauge.h"
#include "Panel.h"
#include "PasswordField.h"
#include "ScriptedPrompts.h"
#include "Throttle.h"
#include "WidgetPrompts.h"
#include "WindowBoxes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kalvero;
using namespace std::chrono_literals;

namespace {

// A clock that moves only when told to.
struct ManualClock {
    // Value-initialised, so the time starts at zero of the steady clock. The tests only ever add
    // to it, which keeps it as monotonic as the real one.
    std::chrono::steady_clock::time_point now{};
    Throttle::Clock Get() {
        // The returned function holds a pointer to this object, not a copy of the time, so moving
        // `now` later is seen by whoever holds the function. The ManualClock must therefore
        // outlive the throttle or widget it was given to; the tests declare it first, so it is
        // destroyed last.
        return [this] { return now; };
    }
};

// The columns of `image` holding a pixel that differs from the one at `probe`.
std::pair<int, int> InkColumns(const QImage& image, QPoint probe) {
    // The probe must sit on plain background, because whatever colour it hits is taken as the one
    // that is not ink.
    const QRgb ground = image.pixel(probe);
    // Both start outside the image on the wrong side, so an image without ink comes back as first
    // > last, for example {300, -1} for a width of 300. Callers can test for that.
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 2; y < image.height() - 2; ++y) {
            // The outer two rows and columns are left out so that a border is not counted as ink.
            // In an image 300 wide, the columns that can be reported run from 2 to 297.
            if (image.pixel(x, y) != ground && x > 1 && x < image.width() - 2) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

// Qt Test calls the private slots one by one. A slot whose name ends in _data fills a table first,
// and the slot of the same name without the ending then runs once per row, reading its values with
// QFETCH. The names given to addColumn, the types there and those in QFETCH must agree, or the
// test fails at run time and not when it is built.
class ToolkitTest : public QObject {
    Q_OBJECT

  private slots:
    // The desktop text's size in pixels over the usual 12, never below 1; a font set in pixels
    // is as large at any resolution.
    void fontScale_data() {
        QTest::addColumn<double>("points");
        // Zero means that the row sets its font in points; a value above zero makes the test
        // ignore the points.
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("dotsPerInch");
        QTest::addColumn<double>("scale");
        QTest::newRow("usual") << 9.0 << 0 << 96.0 << 1.0;
        // 6 points at 96 dots per inch are 6 * 96 / 72 = 8 pixels, and 8 / 12 would be about 0.67,
        // so this row reaches the lower limit of 1.
        QTest::newRow("smaller") << 6.0 << 0 << 96.0 << 1.0;
        // 10 points are 13.33 pixels, and over 12 that is 10 / 9, about 1.11.
        QTest::newRow("10 pt") << 10.0 << 0 << 96.0 << 10.0 / 9;
        // 9 points at 192 dots per inch are 24 pixels, twice the usual 12.
        QTest::newRow("usual at twice the resolution") << 9.0 << 0 << 192.0 << 2.0;
        QTest::newRow("18 pixels") << 0.0 << 18 << 96.0 << 1.5;
        // Same result as the row above although the resolution has doubled: 18 / 12 = 1.5, with no
        // part played by dots per inch.
        QTest::newRow("18 pixels at twice the resolution") << 0.0 << 18 << 192.0 << 1.5;
    }
    void fontScale() {
        QFETCH(double, points);
        QFETCH(int, pixels);
        QFETCH(double, dotsPerInch);
        QFETCH(double, scale);
        QFont font(QStringLiteral("Sans Serif"));
        if (pixels > 0) {
            font.setPixelSize(pixels);
        } else {
            font.setPointSizeF(points);
        }
        // Compared with a tolerance, since 10 / 9 has no exact double and the order of the
        // divisions may change its last digits.
        QVERIFY(std::abs(FontScale(font, dotsPerInch) - scale) < 1e-9);
    }

    // The wanted scale, or the largest that still fits; a screen smaller than the design
    // leaves it as drawn.
    void fittingScale_data() {
        QTest::addColumn<double>("wanted");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<double>("scale");
        QTest::newRow("room enough") << 1.5 << QSize(1000, 1000) << 1.5;
        // The design is 200 by 100. The width allows 300 / 200 = 1.5 and the height 1000 / 100 =
        // 10, so the smaller of the two replaces the wanted 2.
        QTest::newRow("too wide") << 2.0 << QSize(300, 1000) << 1.5;
        // Here the height decides: 125 / 100 = 1.25, while the width would allow 5.
        QTest::newRow("too high") << 2.0 << QSize(1000, 125) << 1.25;
        // The room would call for 0.75 across and 0.5 down, both below 1, and the scale stops at 1
        // instead of shrinking the design.
        QTest::newRow("smaller than the design") << 2.0 << QSize(150, 50) << 1.0;
    }
    void fittingScale() {
        QFETCH(double, wanted);
        QFETCH(QSize, available);
        QFETCH(double, scale);
        QCOMPARE(FittingScale(wanted, QSize(200, 100), available), scale);
    }

    void throttleLetsThroughOncePerInterval() {
        ManualClock clock;
        Throttle throttle(16ms, clock.Get());
        // The first request passes although no time has gone by since the clock's zero, so a fresh
        // throttle must not count from there.
        QVERIFY(throttle.Admit());
        clock.now += 15ms;
        QVERIFY(!throttle.Admit());
        // Now exactly 16 ms after the first admission: the limit is inclusive, a request a full
        // interval later passes.
        clock.now += 1ms;
        QVERIFY(throttle.Admit());
        // A refused request does not restart the interval.
        clock.now += 10ms;
        QVERIFY(!throttle.Admit());
        // The clock stands at 32 ms, 16 after the admission at 16. Had the refusal at 26 ms
        // restarted the interval, only 6 ms would have passed and this request would be refused.
        clock.now += 6ms;
        QVERIFY(throttle.Admit());
        // The clock does not move between the last admission and the next request, so it is the
        // reset alone that lets that one through.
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
        // The text follows the value that was kept, not the one given: 250 reads as 100%.
        QCOMPARE(gauge.text(), QString::number(kept) + "%");
    }

    void gaugeDrawsBarBorderAndBackground() {
        Gauge gauge(nullptr);
        gauge.resize(200, 18);
        gauge.SetForeColor(Qt::red);
        gauge.SetProgress(50);
        // grab() paints the widget into a pixmap without a window on screen, so this test needs
        // neither show() nor a wait for exposure.
        const QImage image = gauge.grab().toImage();
        QCOMPARE(image.pixelColor(0, 9), QColor(Qt::black));
        QCOMPARE(image.pixelColor(199, 9), QColor(Qt::black));
        // At 50 the bar ends near column 100 of 200. Columns 5 and 194 lie well inside the filled
        // and the empty part, away from the border at 0 and 199 and from the text in the middle.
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
        // Set once the window is exposed. From here time stands still unless the test moves it, so
        // the changes below fall into the same frame however slow the machine is.
        gauge.SetRedrawClock(clock.Get());

        gauge.SetProgress(10);
        QCOMPARE(gauge.DrawnProgress(), 10);
        gauge.SetProgress(20);
        gauge.SetForeColor(Qt::gray);
        // Two changes are now waiting, a value and a colour; what was drawn is still the first
        // state.
        QCOMPARE(gauge.DrawnProgress(), 10);
        // One flush brings both waiting changes to the screen without the clock having moved.
        gauge.FlushRedraw();
        QCOMPARE(gauge.DrawnProgress(), 20);
        QCOMPARE(gauge.DrawnForeColor(), QColor(Qt::gray));

        // A whole frame on, the next change may be painted at once again, this time a change of
        // colour alone.
        clock.now += DisplayFrame;
        gauge.SetForeColor(Qt::black);
        QCOMPARE(gauge.DrawnForeColor(), QColor(Qt::black));
        clock.now += 1ms;
        // Only 1 ms after the last paint, so the value is held back and 20 stays on screen.
        gauge.SetProgress(30);
        QCOMPARE(gauge.DrawnProgress(), 20);
        // QTRY_COMPARE runs the event loop while it waits for the value. A plain QCOMPARE would
        // look once, before the held back paint could happen.
        QTRY_COMPARE(gauge.DrawnProgress(), 30); // the event loop paints what was held back
    }

    void panelCaptionCentredWhenItFitsElseFromItsStart_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("centred");
        QTest::newRow("short") << "quelltext" << true;
        // 200 wide letters need far more than the 300 pixels the panel has.
        QTest::newRow("too wide") << QString(200, QLatin1Char('W')) << false;
    }
    void panelCaptionCentredWhenItFitsElseFromItsStart() {
        QFETCH(QString, caption);
        QFETCH(bool, centred);
        Panel panel(nullptr);
        panel.resize(300, 25);
        // Black ground and white letters give InkColumns a clear contrast; the probe at {3, 3} has
        // to hit the ground and not a letter.
        panel.SetColor(Qt::black);
        panel.setFont(ArialFont(13));
        QPalette colours = panel.palette();
        colours.setColor(QPalette::WindowText, Qt::white);
        panel.setPalette(colours);
        panel.SetCaption(caption);
        const QImage image = panel.grab().toImage();
        const auto [first, last] = InkColumns(image, {3, 3});
        // Guards the checks below: without any ink, first would be the image's width and last -1,
        // and the failure would read like a wrong position.
        QVERIFY(last >= first);
        if (centred) {
            // Compares the free space on the left with that on the right. Ink from 120 to 180 in
            // 300 columns leaves 120 and 119, a difference of 1. Two pixels are allowed for
            // rounding and for the blank space letters carry at their sides.
            QVERIFY2(std::abs(first - (image.width() - 1 - last)) <= 2,
                     qPrintable(QString("ink from %1 to %2").arg(first).arg(last)));
        } else {
            // InkColumns reports nothing before column 2, so this leaves the first letter two
            // columns of play at the left edge. A caption centred despite being too wide would
            // lose its start.
            QVERIFY(first <= 4);
            // The text has to run on to the right edge, where it is cut off. With 300 columns, 296
            // and 297 satisfy this.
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
        // The clock has not moved since the first caption was painted, so this one waits until the
        // flush.
        panel.SetCaption("zweiter");
        QCOMPARE(panel.DrawnCaption(), QString("erster"));
        panel.FlushRedraw();
        QCOMPARE(panel.DrawnCaption(), QString("zweiter"));
    }

    void scriptedPromptsWithoutAnswerCancelAndSayNo() {
        ScriptedPrompts prompts;
        // No answer was scripted beforehand. The question comes back at once with no file name, as
        // a cancelled dialog would, so a forgotten answer cannot leave a test hanging.
        QVERIFY(!prompts.AskFileName({FileDialogKind::Open, "t", {}, {}, {}}));
        QCOMPARE(prompts.AskYesNo("t", "frage?", ""), Answer::No);
        // Both questions above are counted, which lets a test find out that something was asked
        // that it did not expect.
        QCOMPARE(prompts.Unanswered(), 2);
    }

    void builtFileDialogCarriesTitleFilterAndName() {
        QTemporaryDir dir;
        // A path in a fresh folder where no such file exists: a name offered for saving need not
        // be there yet.
        const QString last = dir.filePath("vorher.bin");
        const QStringList filters = {"alle dateien (*)", "textdateien (*.txt)"};
        const auto dialog =
            MakeFileDialog({FileDialogKind::Save, "speichern in..", filters, last, "/"}, nullptr);
        QCOMPARE(dialog->windowTitle(), QString("speichern in.."));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), filters);
        QCOMPARE(dialog->selectedNameFilter(), QString("alle dateien (*)"));
        QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // No suffix is set, so a name typed without an ending is not given one by the dialog.
        QCOMPARE(dialog->defaultSuffix(), QString());
        // The folder of the last name wins over the "/" passed as the starting folder. Canonical
        // paths are compared because the temporary folder may be reached through a symbolic link.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QString("vorher.bin"));

        // Qt's own dialog is made of widgets, which the tests for several files depend on when
        // they look up its list and name field with findChild.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));

        // Without a name yet, the dialog opens in the folder it is given.
        const auto open =
            MakeFileDialog({FileDialogKind::Open, "öffnen", {}, "", dir.path()}, nullptr);
        QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
        // AnyFile also for opening, so the dialog accepts a name that does not exist and leaves
        // that check to its caller.
        QCOMPARE(open->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(QDir(open->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    }

    void questionBoxDefaultsToYesAndEscapeMeansNo_data() {
        // Keys and buttons travel through the table as int, which needs no metatype of its own,
        // and are cast back where they are used.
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
        // Sent to the box and not to a button, so the box itself has to decide which button the
        // key stands for.
        QTest::keyClick(box.get(), Qt::Key(key));
        QVERIFY(!box->isVisible());
        // A closed box is not proof enough, as either key closes it; the button recorded as
        // clicked tells yes from no.
        QCOMPARE(box->standardButton(box->clickedButton()), QMessageBox::StandardButton(button));
    }

    // A choice: a button for each choice, the preset one the default; Return presses it, and
    // Escape the last.
    void choiceBoxDefaultsToItsPresetAndEscapeMeansTheLast_data() {
        // An index into the choices of the test: 0 is Ja, 1 is Nein.
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("Return, first preset") << 0 << int(Qt::Key_Return) << "Ja";
        QTest::newRow("Return, Nein preset") << 1 << int(Qt::Key_Return) << "Nein";
        // The preset is the first choice here, so Escape landing on Abbrechen shows that it does
        // not follow the default button.
        QTest::newRow("Escape") << 0 << int(Qt::Key_Escape) << "Abbrechen";
    }
    void choiceBoxDefaultsToItsPresetAndEscapeMeansTheLast() {
        QFETCH(int, preset);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        const QStringList choices = {"Ja", "Nein", "Abbrechen"};
        const auto box =
            MakeChoiceBox("Kalvero 2000", "wohin?", "/tmp/a", choices, preset, nullptr);
        QCOMPARE(box->text(), QString("wohin?"));
        QCOMPARE(box->informativeText(), QString("/tmp/a"));
        QStringList shown;
        for (QAbstractButton* button : box->buttons()) {
            shown.append(button->text());
        }
        // Button order in a message box depends on the platform's style, so both lists are sorted
        // and just the set of texts is compared.
        shown.sort();
        QStringList sorted = choices;
        sorted.sort();
        QCOMPARE(shown, sorted);
        QCOMPARE(box->defaultButton()->text(), choices[preset]);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QTest::keyClick(box.get(), Qt::Key(key));
        QVERIFY(!box->isVisible());
        QCOMPARE(box->clickedButton()->text(), pressed);
    }

    // The open dialog for several files lets several be marked and gives them all; the one for
    // a folder takes folders only.
    void severalFilesAndFolderDialogs() {
        QTemporaryDir dir;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto dialog = MakeSeveralFilesDialog(
            {FileDialogKind::Open, "öffnen", {"alle dateien (*)"}, "", dir.path()}, nullptr);
        QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile); // a typed name is not checked
        // The name Qt gives the file list inside its own dialog. The lookup gives null if that
        // name or the kind of dialog changes, hence the check below.
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(list != nullptr);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QModelIndex root = list->rootIndex();
        // The file system model reads the folder in the background, so the rows appear some time
        // after the dialog is shown.
        QTRY_COMPARE(list->model()->rowCount(root), 3);
        for (int row = 0; row < 3; ++row) {
            const QModelIndex entry = list->model()->index(row, 0, root);
            // Rows are picked by name, not by number, so the test does not depend on how the list
            // is sorted.
            if (entry.data().toString() != "b.txt") {
                list->selectionModel()->select(entry, QItemSelectionModel::Select |
                                                          QItemSelectionModel::Rows);
            }
        }
        // accept() is protected in QFileDialog and cannot be called from here directly; as a slot
        // it can be reached by its name.
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "accept"));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QStringList chosen;
        for (const QString& file : dialog->selectedFiles()) {
            chosen.append(QFileInfo(file).fileName());
        }
        chosen.sort();
        QCOMPARE(chosen, QStringList({"a.txt", "c.txt"}));

        const auto folder =
            MakeFileDialog({FileDialogKind::Folder, "ordner", {}, "", dir.path()}, nullptr);
        QCOMPARE(folder->fileMode(), QFileDialog::Directory);
        // Keeps plain files out of the list, which the Directory mode alone does not do.
        QVERIFY(folder->testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(folder->acceptMode(), QFileDialog::AcceptOpen);
    }

    // Names typed into the open dialog for several files, or marked there (which writes them
    // into its name field as a list in quotes), are all given as they are named, the field's
    // list winning over rows the dialog had marked before.
    void severalFilesDialogGivesTheNamesInItsField_data() {
        QTest::addColumn<QString>("typed");     // empty: a and c marked with the mouse
        QTest::addColumn<QStringList>("given"); // the names, sorted
        QTest::newRow("marked") << QString() << QStringList({"a.txt", "c.txt"});
        QTest::newRow("typed list") << "\"a.txt\" \"c.txt\"" << QStringList({"a.txt", "c.txt"});
        QTest::newRow("typed list of three")
            << "\"c.txt\" \"b.txt\" \"a.txt\"" << QStringList({"a.txt", "b.txt", "c.txt"});
        // fehlt.txt is never created, yet it is expected in the result: a missing name is handed
        // on instead of being dropped or holding the dialog open.
        QTest::newRow("typed list with a missing name")
            << "\"b.txt\" \"fehlt.txt\"" << QStringList({"b.txt", "fehlt.txt"});
        // A single name works without quotes.
        QTest::newRow("one typed name") << "c.txt" << QStringList({"c.txt"});
    }
    void severalFilesDialogGivesTheNamesInItsField() {
        QFETCH(QString, typed);
        QFETCH(QStringList, given);
        QTemporaryDir dir;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Offered with b, as the last file chosen is.
        const auto dialog = MakeSeveralFilesDialog(
            {FileDialogKind::Open, "öffnen", {"alle dateien (*)"}, dir.filePath("b.txt"), ""},
            nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(list != nullptr && field != nullptr);
        const QModelIndex root = list->rootIndex();
        QTRY_COMPARE(list->model()->rowCount(root), 3);
        if (typed.isEmpty()) {
            list->setFocus();
            for (int row = 0; row < 3; ++row) {
                const QModelIndex entry = list->model()->index(row, 0, root);
                // The dialog was opened with b.txt offered, so that row may already be marked. It
                // is taken out explicitly, since selecting a and c alone would leave it in.
                list->selectionModel()->select(entry, (entry.data().toString() == "b.txt"
                                                           ? QItemSelectionModel::Deselect
                                                           : QItemSelectionModel::Select) |
                                                          QItemSelectionModel::Rows);
            }
        } else {
            field->setFocus();
            // The field already holds the offered name; selecting it makes the typed text replace
            // it instead of adding to it.
            field->selectAll();
            QTest::keyClicks(field, typed);
        }
        // Return goes to the name field in both cases, so even names marked with the list are
        // accepted by way of the field's text.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QStringList chosen;
        // Asks ChosenFiles and not the dialog's selectedFiles(), because the rows marked in the
        // list and the names in the field may differ.
        for (const QString& file : ChosenFiles(*dialog)) {
            // Bare names must come back as paths in the folder the dialog shows, not in the
            // program's working directory.
            QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
            chosen.append(QFileInfo(file).fileName());
        }
        chosen.sort();
        QCOMPARE(chosen, given);
    }

    // However many names a report holds, the box stays small: they scroll behind its button for
    // details.
    void reportBoxKeepsALongReportBehindItsDetails() {
        QStringList lines;
        for (int i = 0; i < 2000; ++i) {
            lines.append(QString("/tmp/ordner/datei-%1.txt").arg(i));
        }
        const QString report = lines.join('\n');
        const auto box =
            MakeReportBox("Kalvero 2000", "2000 Dateien verschlüsselt.", report, nullptr);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->text(), QString("2000 Dateien verschlüsselt."));
        QCOMPARE(box->detailedText(), report);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // 2000 lines would need many thousands of pixels, so a height below 400 shows that the
        // names are not laid out in the box itself.
        QVERIFY2(box->height() < 400, qPrintable(QString::number(box->height())));
        QTest::keyClick(box.get(), Qt::Key_Return);
        QVERIFY(!box->isVisible());
    }

    void messageAndErrorBoxes() {
        const auto message = MakeMessageBox("Kalvero 2000", "fertig", "/tmp/a.kal", nullptr);
        QCOMPARE(message->icon(), QMessageBox::NoIcon);
        QCOMPARE(message->standardButtons(), QMessageBox::Ok);
        QCOMPARE(message->windowTitle(), QString("Kalvero 2000"));
        QCOMPARE(message->text(), QString("fertig"));
        QCOMPARE(message->informativeText(), QString("/tmp/a.kal"));
        const auto warning = MakeWarningBox("Kalvero 2000", "achtung", nullptr);
        QCOMPARE(warning->icon(), QMessageBox::Warning);
        QCOMPARE(warning->standardButtons(), QMessageBox::Ok);
        const auto error = MakeErrorBox("Kalvero 2000", "fehler", nullptr);
        QCOMPARE(error->icon(), QMessageBox::Critical);
        QCOMPARE(error->standardButtons(), QMessageBox::Ok);
    }

    // Every box and question is wide enough for its title beside the buttons of a window
    // manager's title bar, however short its text. The frame's allowance beside the title's
    // letters is 8 lines of the title's font: openbox here took 109 pixels with a line of 14
    // (the window's icon, three buttons and the gaps between them, each about a title bar,
    // or 1.5 lines, wide), and a title bar's font is mostly bold and as large as the window's.
    void boxesAreWideEnoughForTheirTitles_data() { AddWindowBoxRows(); }
    void boxesAreWideEnoughForTheirTitles() {
        QFETCH(int, box);
        const std::unique_ptr<QDialog> dialog = WindowBoxes()[box].make();
        QFont titleFont = dialog->font();
        // Bold letters are usually wider, so measuring with them errs towards asking for more
        // room.
        titleFont.setBold(true);
        const QFontMetrics metrics(titleFont);
        // A title 120 pixels wide with a line height of 14 needs 120 + 8 * 14 = 232 pixels. The
        // 112 for the frame cover the 109 that were measured.
        const int needed = metrics.horizontalAdvance(dialog->windowTitle()) + 8 * metrics.height();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY2(dialog->width() >= needed,
                 qPrintable(QStringLiteral("%1 wide, %2 needed").arg(dialog->width()).arg(needed)));
        dialog->hide();
    }

    // The password asked again: masked, German buttons, Return accepts and Escape cancels.
    void passwordDialog_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void passwordDialog() {
        QFETCH(int, key);
        QFETCH(bool, accepted);
        const auto dialog = MakePasswordDialog("Passwort wiederholen", "noch einmal:", nullptr);
        QCOMPARE(dialog->windowTitle(), QString("Passwort wiederholen"));
        // Found by type and object name, so the dialog must keep naming its field "password".
        auto* field = dialog->findChild<PasswordField*>("password");
        QVERIFY(field != nullptr);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The user can type straight away, without clicking into the field first.
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, "geheim");
        QTest::keyClick(field, Qt::Key_D, Qt::AltModifier); // a shortcut tried in the field
        QCOMPARE(field->text(), QString("geheim"));
        // Sent to the field, which has the focus: it must not keep Return or Escape to itself, or
        // the dialog would stay open.
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(dialog->result() == QDialog::Accepted, accepted);
        QVERIFY(!dialog->isVisible());
    }

    // Only plain and shifted keys type into a password field; a modifier that makes a shortcut
    // types nothing, whatever text the key event carries.
    void passwordFieldTakesOnlyTypedCharacters_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain") << int(Qt::NoModifier) << "d"
                               << "d";
        QTest::newRow("shift") << int(Qt::ShiftModifier) << "D"
                               << "D";
        QTest::newRow("keypad") << int(Qt::KeypadModifier) << "5"
                                << "5";
        QTest::newRow("alt") << int(Qt::AltModifier) << "d"
                             << "";
        QTest::newRow("alt shift") << int(Qt::AltModifier | Qt::ShiftModifier) << "D"
                                   << "";
        QTest::newRow("meta") << int(Qt::MetaModifier) << "d"
                              << "";
        QTest::newRow("control") << int(Qt::ControlModifier) << "d"
                                 << "";
        // Refused although it carries a printable character. It differs from the AltGr row below
        // in the modifiers alone, so those decide and not the text.
        QTest::newRow("control alt") << int(Qt::ControlModifier | Qt::AltModifier) << "@"
                                     << "";
        // AltGr arrives as the character it makes, with no modifier of a shortcut.
        QTest::newRow("altgr") << int(Qt::GroupSwitchModifier) << "@"
                               << "@";
    }
    void passwordFieldTakesOnlyTypedCharacters() {
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        PasswordField field(nullptr);
        // With an unknown key code, the text and the modifiers are all the field has to go by. The
        // event goes straight to the widget, so the field need not be shown.
        QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, text,
                            Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field.text(), typed);
    }

    // Nothing of a password leaves its field: no copy, cut or drag, also not from its menu, and
    // an emptied field cannot be brought back by undo.
    void passwordFieldGivesNothingAway() {
        PasswordField field(nullptr);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QClipboard* clipboard = QApplication::clipboard();
        // A known text to compare with: had anything been copied from the field, it would have
        // replaced this one.
        clipboard->setText("vorher");
        QTest::keyClicks(&field, "geheim");
        field.selectAll();
        for (const QKeySequence::StandardKey key : {QKeySequence::Copy, QKeySequence::Cut}) {
            QTest::keySequence(&field, QKeySequence(key));
            QCOMPARE(clipboard->text(), QString("vorher"));
        }
        // Called directly as well, since blocking the key sequences would not cover this way to
        // the clipboard.
        field.copy();
        QCOMPARE(clipboard->text(), QString("vorher"));
        // Cut must fail as a whole: it neither fills the clipboard nor removes the text.
        QCOMPARE(field.text(), QString("geheim"));
        // createStandardContextMenu() hands its menu over to the caller, so the unique_ptr has to
        // delete it.
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        for (QAction* action : menu->actions()) {
            // Leaves the bare name of the action: "&Copy\tCtrl+C" loses the shortcut after the tab
            // and then the mark of its access key, and becomes "Copy". Both languages are tried
            // because the menu follows the loaded translation.
            const QString name = action->text().split('\t').front().remove('&');
            if (name.startsWith("Kopieren") || name.startsWith("Copy") ||
                name.startsWith("Ausschneiden") || name.startsWith("Cut")) {
                QVERIFY2(!action->isEnabled(), qPrintable(name));
                action->trigger();
            }
        }
        QCOMPARE(clipboard->text(), QString("vorher"));
        QVERIFY(!field.dragEnabled());
        QVERIFY(!field.acceptDrops());
        // The undo below must find nothing to restore, so wiping has to clear the history along
        // with the text; deleting the text as an ordinary edit would leave it there.
        field.Wipe();
        QVERIFY(field.text().isEmpty());
        field.undo();
        QVERIFY(field.text().isEmpty());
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
        // Makes sure the samples are worth testing: Qt would take both for rich text if a label
        // were left to guess the format.
        QVERIFY(Qt::mightBeRichText(text) && Qt::mightBeRichText(details));
        const std::unique_ptr<QMessageBox> box =
            kind == 0   ? MakeQuestionBox("Kalvero 2000", text, details, nullptr)
            : kind == 1 ? MakeMessageBox("Kalvero 2000", text, details, nullptr)
                        : MakeErrorBox("Kalvero 2000", text, nullptr);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QStringList shown;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            // Labels without text, such as the one that holds an icon, have no name to show and
            // are passed over.
            if (!label->text().isEmpty()) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                shown.append(label->text());
            }
        }
        QVERIFY2(shown.contains(text), qPrintable(shown.join('|')));
        // The error box takes no details, so for kind 2 they must not appear, while the other two
        // kinds must show them unchanged.
        QCOMPARE(shown.contains(details), kind != 2);
        box->hide();
    }
};

// Supplies main() with a QApplication created before the first test, which the widgets and the
// clipboard need.
QTEST_MAIN(ToolkitTest)
#include "ToolkitTest.moc"
