// The window's look, pixel for pixel, in the states a user sees, against the pictures taken of it
// under an X server. With KALVERO_RECORD_PICTURES set, the pictures are taken anew instead.
#include "BlockFileCodec.h"
#include "ScriptedPrompts.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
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

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompts> prompts_;
    std::unique_ptr<BlockFileCodec> codec_;
    std::unique_ptr<TForm1> form_;

    static QImage Picture(QWidget& window) {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Compares the window with the picture `name`, or records it.
    void Check(const char* name) {
        const QImage shown = Picture(*form_);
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
            const QString seen = dir_->filePath(QLatin1String(name) + QStringLiteral(".png"));
            dir_->setAutoRemove(false);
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
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        prompts_ = std::make_unique<ScriptedPrompts>();
        codec_ = std::make_unique<BlockFileCodec>();
        form_ = std::make_unique<TForm1>(*prompts_, *codec_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QApplication::setActiveWindow(form_.get());
    }

    void cleanup() {
        form_.reset();
        codec_.reset();
        prompts_.reset();
        dir_.reset();
    }

    void atStart() { Check("start"); }

    // At its design place where it fits the screen, else moved wholly onto it (as with a scale
    // factor of 2 on a screen of 1280 × 800).
    void keptOnTheScreen() {
        QCoreApplication::processEvents();
        const QRect area = form_->screen()->availableGeometry();
        const QRect design(98, 182, 589, 375);
        if (area.contains(design)) {
            QCOMPARE(form_->pos(), design.topLeft());
        } else {
            QVERIFY2(area.contains(form_->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                    .arg(form_->frameGeometry().x())
                                    .arg(form_->frameGeometry().y())
                                    .arg(form_->frameGeometry().width())
                                    .arg(form_->frameGeometry().height())
                                    .arg(area.width())
                                    .arg(area.height())));
            QCOMPARE(form_->size(), QSize(565, 349));
        }
    }

    void withPasswordTyped() {
        QTest::keyClicks(&form_->Edit1, QStringLiteral("geheim"));
        Check("password");
    }

    void withInformationPanel() {
        QTest::mouseClick(&form_->Image1, Qt::LeftButton);
        QVERIFY(form_->Panel4.isVisible());
        Check("information");
    }

    // The bar at the end message of a run of three blocks, and the window after it.
    void aroundARun() {
        const QString input = dir_->filePath(QStringLiteral("brief.txt"));
        WriteSample(input, 3 * 10111 + 40);
        prompts_->QueueFileName(input);
        prompts_->QueueFileName(dir_->filePath(QStringLiteral("brief.kal")));
        bool atMessage = false;
        prompts_->OnPrompt([&](const PromptRecord& record) {
            if (record.kind == PromptKind::Message) {
                atMessage = true;
                Check("end-message");
            }
        });
        QTest::mouseClick(&form_->SpeedButton1, Qt::LeftButton);
        QVERIFY(atMessage);
        prompts_->OnPrompt({});
        Check("after-run");
    }

    // The percentage in two tones across the two parts of the bar.
    void barHalfWay() {
        form_->Fortschritt.show();
        form_->Fortschritt.SetForeColor(QColor(128, 0, 0));
        form_->Fortschritt.SetProgress(50);
        Check("bar-maroon-50");
        form_->Fortschritt.SetForeColor(QColor(192, 192, 192));
        form_->Fortschritt.SetProgress(37);
        Check("bar-silver-37");
    }
};

QTEST_MAIN(FormPictureTest)
#include "FormPictureTest.moc"
