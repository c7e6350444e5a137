// The window's boxes under a window manager: the title bar of each shows its title whole, as it
// shows on a wide window, not cut short to fit beside the frame's buttons.
#include "WindowBoxes.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <utility>

using namespace kalvero;

namespace {

// The frame the window manager draws around `window`, from the screen, `margins` its width on each
// side; only its title bar (the frame above the window) is taken.
QImage TitleBar(const QWidget& window, QMargins margins) {
    const QRect frame = window.geometry().marginsAdded(margins);
    return window.screen()
        ->grabWindow(0, frame.left(), frame.top(), frame.width(), margins.top())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The title's letters in `bar`, a title bar so wide that the title sits alone in its middle half:
// the columns there that differ from the bar's ground.
QImage TitleLetters(const QImage& bar) {
    const int ground = bar.width() / 4;
    int first = -1;
    int last = -1;
    for (int x = ground; x < bar.width() - ground; ++x) {
        for (int y = 0; y < bar.height(); ++y) {
            if (bar.pixel(x, y) != bar.pixel(ground, y)) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? QImage() : bar.copy(first, 0, last - first + 1, bar.height());
}

// Whether `letters` stand somewhere in `bar`, pixel for pixel.
bool Shows(const QImage& bar, const QImage& letters) {
    if (letters.isNull() || bar.height() != letters.height()) {
        return false;
    }
    for (int left = 0; left + letters.width() <= bar.width(); ++left) {
        if (bar.copy(left, 0, letters.width(), bar.height()) == letters) {
            return true;
        }
    }
    return false;
}

} // namespace

class BoxTitleTest : public QObject {
    Q_OBJECT

    QProcess manager_;

    QMargins frame_; // the frame's width on each side, the same for every window

    // `title` as the window manager writes it where there is room for it.
    QImage WholeTitle(const QString& title) {
        QWidget wide;
        wide.setWindowTitle(title);
        wide.resize(900, 80);
        wide.show();
        wide.activateWindow();
        QImage letters;
        QImage before;
        // Taken when two looks at it agree, so that it is not one drawn half or not yet active.
        const auto settled = [&] {
            if (!wide.isActiveWindow() || wide.geometry().top() == wide.frameGeometry().top()) {
                return false;
            }
            frame_ = QMargins(wide.geometry().left() - wide.frameGeometry().left(),
                              wide.geometry().top() - wide.frameGeometry().top(),
                              wide.frameGeometry().right() - wide.geometry().right(),
                              wide.frameGeometry().bottom() - wide.geometry().bottom());
            before = std::exchange(letters, TitleLetters(TitleBar(wide, frame_)));
            return !letters.isNull() && letters == before;
        };
        if (!QTest::qWaitFor(settled, 10000)) {
            return {};
        }
        return letters;
    }

  private slots:
    void initTestCase() {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            QSKIP("no openbox installed");
        }
        manager_.start(openbox, {QStringLiteral("--sm-disable")});
        QVERIFY(manager_.waitForStarted());
        // The manager runs once a window shown gets a frame; one shown before it ran may stay
        // without, so each try shows a new one.
        bool running = false;
        for (int tries = 0; tries < 60 && !running; ++tries) {
            QWidget probe;
            probe.show();
            running = QTest::qWaitFor(
                [&] { return probe.geometry().top() > probe.frameGeometry().top(); }, 500);
        }
        QVERIFY2(running, "the window manager does not frame windows");
    }

    void cleanupTestCase() {
        if (manager_.state() != QProcess::NotRunning) {
            manager_.terminate();
            manager_.waitForFinished();
        }
    }

    void titleShownWhole_data() { AddWindowBoxRows(); }
    void titleShownWhole() {
        QFETCH(int, box);
        const std::unique_ptr<QDialog> dialog = WindowBoxes()[box].make();
        const QImage title = WholeTitle(dialog->windowTitle());
        QVERIFY2(!title.isNull(), "the window manager shows no title on a wide window");
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QTRY_VERIFY2_WITH_TIMEOUT(
            Shows(TitleBar(*dialog, frame_), title),
            qPrintable(QStringLiteral("%1 wide, its title %2")
                           .arg(dialog->width() + frame_.left() + frame_.right())
                           .arg(title.width())),
            10000);
        dialog->hide();
    }
};

QTEST_MAIN(BoxTitleTest)
#include "BoxTitleTest.moc"
