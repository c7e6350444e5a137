// Real key events from the X server on a German keyboard layout: what reaches the password
// field, and what its marked text gives away.
#include "BlockFileCodec.h"
#include "ScriptedPrompts.h"
#include "Unit1.h"
#include "WidgetPrompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace kalvero;

// Drives one form, shown once and shared by the tests, with keys that an outside tool sends
// through the X server instead of events made inside the process. Those keys go to whichever
// window has the focus and arrive some time after they are sent, so each test sets up the field it
// types into and then polls for the result. The prompts are scripted but given no answers, which
// lets the end of the run check that none was asked for.
class KeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedPrompts> prompts_;
    std::unique_ptr<BlockFileCodec> codec_;
    // Declared last and so destroyed first: the form is built on the prompts and the codec.
    std::unique_ptr<TForm1> form_;

    // Presses `keys` through the X server's test extension, as a keyboard would.
    static void Press(const QStringList& keys) {
        // The wait runs no event loop for the window, so on return the keys may still be
        // unhandled; callers have to poll. A failed check leaves only this helper, not the calling
        // test, though the test is marked as failed.
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), QStringList{"key", "--delay", "20"} + keys);
        QVERIFY(xdotool.waitForFinished(10000));
        QCOMPARE(xdotool.exitCode(), 0);
    }

  private slots:
    void initTestCase() {
        for (const char* tool : {"xdotool", "setxkbmap"}) {
            // A skip here skips all the tests, and prompts_ stays null, which cleanupTestCase
            // allows for.
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
            }
        }
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
        prompts_ = std::make_unique<ScriptedPrompts>();
        codec_ = std::make_unique<BlockFileCodec>();
        form_ = std::make_unique<TForm1>(*prompts_, *codec_);
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // No test clicks into the field, so typed keys reach it only if it has the focus from the
        // start.
        QVERIFY(form_->Edit1.hasFocus());
    }

    void cleanupTestCase() {
        form_.reset();
        QVERIFY(prompts_ == nullptr || prompts_->Asked().empty()); // no key started a run
    }

    void keysTypeOnlyCharacters_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << QStringList{"g", "e", "h", "e", "i", "m"} << "geheim";
        QTest::newRow("shift") << QStringList{"shift+a", "shift+2"} << "A\"";
        QTest::newRow("umlauts and sharp s")
            << QStringList{"adiaeresis", "odiaeresis", "udiaeresis", "ssharp"}
            << QString::fromUtf8("äöüß");
        // AltGr on the German layout: @ € { [ ] } \ ~ |
        QTest::newRow("AltGr") << QStringList{"ISO_Level3_Shift+q",      "ISO_Level3_Shift+e",
                                              "ISO_Level3_Shift+7",      "ISO_Level3_Shift+8",
                                              "ISO_Level3_Shift+9",      "ISO_Level3_Shift+0",
                                              "ISO_Level3_Shift+ssharp", "ISO_Level3_Shift+plus",
                                              "ISO_Level3_Shift+less"}
                               << QString::fromUtf8("@€{[]}\\~|");
        // From here the rows hold shortcuts that must add nothing: with an empty `typed`, the
        // field ends as just "x".
        QTest::newRow("Alt") << QStringList{"alt+d", "alt+c", "alt+x", "alt+7"} << "";
        QTest::newRow("Alt+Shift") << QStringList{"alt+shift+d"} << "";
        QTest::newRow("Super") << QStringList{"super+d", "super+q", "super+7"} << "";
        QTest::newRow("Ctrl") << QStringList{"ctrl+d", "ctrl+q", "ctrl+shift+d"} << "";
        QTest::newRow("Ctrl+Alt") << QStringList{"ctrl+alt+d", "ctrl+alt+q"} << "";
        // AltGr+q alone gives @, as in the row above; with Alt held as well it must not.
        QTest::newRow("Alt+AltGr") << QStringList{"alt+ISO_Level3_Shift+q"} << "";
        // Ten presses, four of them shortcuts, leave the six letters in order, so a shortcut
        // neither adds, removes nor moves anything.
        QTest::newRow("between letters")
            << QStringList{"g", "alt+d", "e", "super+e", "h", "e", "ctrl+e", "i", "alt+c", "m"}
            << "geheim";
    }
    void keysTypeOnlyCharacters() {
        QFETCH(QStringList, keys);
        QFETCH(QString, typed);
        // The previous row left a text ending in x, which would end the wait below before the new
        // keys arrived.
        form_->Edit1.Wipe();
        Press(keys);
        Press({"x"}); // a last plain key: once it shows, every key before it has been handled
        QTRY_VERIFY(form_->Edit1.text().endsWith(u'x'));
        QCOMPARE(form_->Edit1.text(), typed + u'x');
    }

    // Marked text in the masked field does not become the X selection other programs paste.
    void markedPasswordIsNoSelection() {
        QClipboard* clipboard = QApplication::clipboard();
        if (!clipboard->supportsSelection()) {
            QSKIP("no selection on this platform");
        }
        // A known text in the selection shows at the end whether anything replaced it.
        clipboard->setText(QStringLiteral("vorher"), QClipboard::Selection);
        form_->Edit1.setText(QStringLiteral("geheim"));
        Press({"ctrl+a", "shift+Home", "ctrl+c", "ctrl+x", "ctrl+Insert", "shift+Delete"});
        // End drops any marking first, since an x typed over marked text would replace it. A cut
        // that worked would also keep "geheimx" from appearing.
        Press({"End", "x"});
        QTRY_COMPARE(form_->Edit1.text(), QStringLiteral("geheimx"));
        QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("vorher"));
        QVERIFY(!clipboard->text(QClipboard::Clipboard).contains(QStringLiteral("geheim")));
    }

    // Names typed as a list in quotes into the open dialog for several files, as a person types
    // them with the dialog's name completion at work, are all taken, whichever rows it marks.
    void namesTypedIntoTheOpenDialogAreAllTaken() {
        QTemporaryDir dir;
        for (const char* name : {"f1.txt", "f2.txt", "f3.txt"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Offered with the first, as the last file chosen is.
        const auto dialog = MakeSeveralFilesDialog(
            {FileDialogKind::Open, "öffnen", {"alle dateien (*)"}, dir.filePath("f1.txt"), ""},
            nullptr);
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(list != nullptr && field != nullptr);
        // The dialog reads the folder in the background; typing waits until its three files are
        // listed, so that completion has them to offer.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QString typed = QStringLiteral("\"f2.txt\" \"f3.txt\"");
        // Marks the offered f1.txt, so that the typing replaces it instead of adding to it.
        Press({"ctrl+a"});
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {"type", "--delay", "40", typed});
        QVERIFY(xdotool.waitForFinished(10000));
        // Return is sent only once the whole list stands in the field, else it could accept half a
        // name.
        QTRY_COMPARE(field->text(), typed);
        Press({"Return"});
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QStringList chosen;
        for (const QString& file : ChosenFiles(*dialog)) {
            chosen.append(QFileInfo(file).fileName());
        }
        // The order of the chosen files is not part of the check, only which they are: f1.txt must
        // be gone.
        chosen.sort();
        QCOMPARE(chosen, QStringList({"f2.txt", "f3.txt"}));
        // The dialog took the activation; the form gets it back, so that a test run after this one
        // finds its keys going there.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
