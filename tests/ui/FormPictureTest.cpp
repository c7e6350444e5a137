// The window's look, pixel for pixel, in the states a user sees, against the pictures taken of it
// under an X server. With KALVERO_RECORD_PICTURES set, the pictures are taken anew instead.
#include "WidgetPrompts.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <memory>

using namespace kalvero;

namespace {

const QString PictureFolder = QStringLiteral(KALVERO_PICTURE_DIR);

// Where two pictures of the same size differ: how many pixels, and their bounding box.
struct Difference {
    int pixels = 0;
    QRect box;
};

Difference Compare(const QImage& a, const QImage& b) {
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++difference.pixels;
                difference.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return difference;
}

void WriteSample(const QString& path, qsizetype length) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes(length, '\0');
    for (qsizetype i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>("kalvero 2000 codiert briefe.\n"[i % 29]);
    }
    file.write(bytes);
}

} // namespace

class FormPictureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::WindowFixture> window_;

    TForm1& Form() { return window_->Form(); }

    static QImage Picture(QWidget& window) {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Compares the window with the picture `name`, or records it.
    void Check(const char* name) {
        const QImage shown = Picture(Form());
        const QString path =
            PictureFolder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
        if (qEnvironmentVariableIsSet("KALVERO_RECORD_PICTURES")) {
            QVERIFY(QDir().mkpath(PictureFolder));
            QVERIFY(shown.save(path));
            return;
        }
        const QImage expected(path);
        QVERIFY2(!expected.isNull(), qPrintable(path));
        const QImage wanted = expected.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), wanted.size());
        const Difference difference = Compare(shown, wanted);
        if (difference.pixels != 0) {
            const QString seen =
                window_->Folder().filePath(QLatin1String(name) + QStringLiteral(".png"));
            window_->Folder().setAutoRemove(false);
            shown.save(seen);
            const QRect box = difference.box;
            QFAIL(qPrintable(QStringLiteral("%1: %2 pixels differ within %3,%4 %5x%6; seen: %7")
                                 .arg(QLatin1String(name))
                                 .arg(difference.pixels)
                                 .arg(box.x())
                                 .arg(box.y())
                                 .arg(box.width())
                                 .arg(box.height())
                                 .arg(seen)));
        }
    }

  private slots:
    void initTestCase() {
        QApplication::setCursorFlashTime(0); // a text cursor that does not blink
    }

    void init() {
        window_ = std::make_unique<testing::WindowFixture>();
        QVERIFY(window_->FolderMade());
        QVERIFY(window_->Open());
        QApplication::setActiveWindow(&Form());
    }

    void cleanup() { window_.reset(); }

    void atStart() { Check("start"); }

    // At its design place where it fits the screen, else moved wholly onto it (as with a scale
    // factor of 2 on a screen of 1280 × 800).
    void keptOnTheScreen() {
        QCoreApplication::processEvents();
        const QRect area = Form().screen()->availableGeometry();
        const QRect design(98, 182, 589, 375);
        if (area.contains(design)) {
            QCOMPARE(Form().pos(), design.topLeft());
        } else {
            QVERIFY2(area.contains(Form().frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                    .arg(Form().frameGeometry().x())
                                    .arg(Form().frameGeometry().y())
                                    .arg(Form().frameGeometry().width())
                                    .arg(Form().frameGeometry().height())
                                    .arg(area.width())
                                    .arg(area.height())));
            QCOMPARE(Form().size(), QSize(565, 349));
        }
    }

    // A file dialog fits the screen its window is on, at a scale factor and with a larger font
    // too, so that its buttons stay within reach.
    void dialogsKeptOnTheScreen_data() {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("default font") << 1.0;
        QTest::newRow("larger font") << 1.8;
    }
    void dialogsKeptOnTheScreen() {
        QFETCH(double, fontScale);
        const QFont usual = QApplication::font();
        QFont larger = usual;
        larger.setPointSizeF(usual.pointSizeF() * fontScale);
        QApplication::setFont(larger);
        const auto dialog = MakeFileDialog(
            {FileDialogKind::Open, QStringLiteral("t"), {}, {}, window_->Folder().path()}, &Form());
        dialog->show();
        QApplication::setFont(usual);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCoreApplication::processEvents();
        const QRect area = Form().screen()->availableGeometry();
        const QRect outer = dialog->frameGeometry();
        QVERIFY2(outer.width() <= area.width() && outer.height() <= area.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(outer.width())
                                .arg(outer.height())
                                .arg(area.width())
                                .arg(area.height())));
    }

    void withPasswordTyped() {
        QTest::keyClicks(&Form().Edit1, QStringLiteral("geheim"));
        Check("password");
    }

    void withInformationPanel() {
        QTest::mouseClick(&Form().Image1, Qt::LeftButton);
        QVERIFY(Form().Panel4.isVisible());
        Check("information");
    }

    // The bar at the end message of a run of three blocks, and the window after it.
    void aroundARun() {
        const QString input = window_->Folder().filePath(QStringLiteral("brief.txt"));
        WriteSample(input, 3 * 10111 + 40);
        window_->Prompts().QueueFileName(input);
        window_->Prompts().QueueFileName(window_->Folder().filePath(QStringLiteral("brief.kal")));
        bool atMessage = false;
        window_->Prompts().OnPrompt([&](const PromptRecord& record) {
            if (record.kind == PromptKind::Message) {
                atMessage = true;
                Check("end-message");
            }
        });
        QTest::mouseClick(&Form().SpeedButton1, Qt::LeftButton);
        QVERIFY(atMessage);
        window_->Prompts().OnPrompt({});
        Check("after-run");
    }

    // The percentage in two tones across the two parts of the bar.
    void barHalfWay() {
        Form().Fortschritt.show();
        Form().Fortschritt.SetForeColor(QColor(128, 0, 0));
        Form().Fortschritt.SetProgress(50);
        Check("bar-maroon-50");
        Form().Fortschritt.SetForeColor(QColor(192, 192, 192));
        Form().Fortschritt.SetProgress(37);
        Check("bar-silver-37");
    }
};

QTEST_MAIN(FormPictureTest)
#include "FormPictureTest.moc"
