// The window's own pieces: how block bytes appear in a panel, and the program's pictures.
#include "BlockCaption.h"
#include "ProductArt.h"

#include <QSet>
#include <QTest>

using namespace kalvero;

namespace {

// The UTF-16 literals go in as code units, so the expected captions never pass through the
// conversion being tested.
QString Expected(const char16_t* text) {
    return QString::fromUtf16(text);
}

// pixel() resolves an indexed image through its colour table, so the set holds the colours in the
// picture and not unused table entries. A colour looked up in it needs alpha 255, as qRgb() gives.
QSet<QRgb> ColoursOf(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours;
}

} // namespace

class WindowPartsTest : public QObject {
    Q_OBJECT

  private slots:
    void blockCaption_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("caption");
        QTest::newRow("plain") << QByteArray("quelltext") << "quelltext";
        // The explicit length 7 keeps the zero and the bytes after it; without it QByteArray would
        // end at the zero and the row would not test the stop.
        QTest::newRow("stops at zero") << QByteArray("abc\0def", 7) << "abc";
        QTest::newRow("stops at line feed") << QByteArray("zeile 1\nzeile 2") << "zeile 1";
        QTest::newRow("stops at carriage return") << QByteArray("a\rb") << "a";
        QTest::newRow("zero first") << QByteArray("\0abc", 4) << "";
        QTest::newRow("umlauts") << QByteArray("\xE4\xF6\xFC\xDF\xC4") << Expected(u"äöüßÄ");
        QTest::newRow("high range")
            << QByteArray("\x80\x84\x93\x94\x99\x9F") << Expected(u"€„“”™Ÿ");
        QTest::newRow("unused in the code page")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << Expected(u"□□□□□");
        // The tab, 0x01, 0x1B, DEL and 0xAD each give a placeholder while a and b stay, so seven
        // bytes make seven characters.
        QTest::newRow("controls, DEL, soft hyphen")
            << QByteArray("a\tb\x01\x1B\x7F\xAD") << Expected(u"a□b□□□□");
        QTest::newRow("no-break space and the top byte")
            << QByteArray("\xA0\xFF") << Expected(u"\u00A0ÿ");
    }
    void blockCaption() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, caption);
        QCOMPARE(BlockCaption(ByteString(bytes.begin(), bytes.end())), caption);
    }

    // 10111 bytes without a zero or line break leave the length limit as the sole reason to stop,
    // so 256 characters are expected.
    void blockCaptionOfAWholeBlockIsCut() {
        const ByteString block(10111, 'x');
        QCOMPARE(BlockCaption(block), QString(CaptionLimit, QLatin1Char('x')));
    }

    void iconIsTheNameInRedOnWhite() {
        const QImage icon = MakeIcon();
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.format(), QImage::Format_Indexed8);
        // colorCount() is the size of the colour table, not the number of colours in the picture.
        QVERIFY(icon.colorCount() <= 16);
        const QSet<QRgb> colours = ColoursOf(icon);
        QVERIFY(colours.contains(qRgb(255, 255, 255)));
        QVERIFY(colours.contains(qRgb(255, 0, 0)));
        int white = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                white += icon.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
            }
        }
        QVERIFY(white > 32 * 32 / 2);
        QCOMPARE(icon.pixel(0, 0), qRgb(255, 0, 0)); // the frame
    }

    void emblemFitsItsBitmap() {
        const QImage emblem = MakeEmblem();
        QCOMPARE(emblem.size(), QSize(124, 122));
        QCOMPARE(emblem.format(), QImage::Format_Indexed8);
        QVERIFY(emblem.colorCount() <= 256);
        // Everything of the emblem stays inside the 121 × 121 the window shows of it.
        for (int y = 0; y < emblem.height(); ++y) {
            for (int x = 0; x < emblem.width(); ++x) {
                // The bitmap is 124 × 122, so this picks columns 121 to 123 and row 121, which
                // must be plain white.
                if (x >= 121 || y >= 121) {
                    QCOMPARE(emblem.pixel(x, y), qRgb(255, 255, 255));
                }
            }
        }
    }
};

QTEST_MAIN(WindowPartsTest)
#include "WindowPartsTest.moc"
