// The window and kalvero-cli give the same coded file for the same password, typed into Edit1 or
// pasted there, and refuse the same passwords with the same message.
#include "BlockFileCodec.h"
#include "CliProcess.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "TypedPasswords.h"
#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <filesystem>
#include <memory>

using namespace kalvero;
using kalvero::testing::ReadBytes;
using kalvero::testing::WriteBytes;

namespace {

// Typed as key presses where a person could type it; else pasted from the clipboard.
void Enter(QLineEdit& field, const QString& text) {
    // The limit counts UTF-16 units. A character beyond the basic plane, such as an emoji, is a
    // surrogate pair and therefore pasted. The empty text counts as typeable, since all_of holds
    // for no elements; then no key is sent at all.
    const bool typeable = text.size() <= 300 && std::all_of(text.begin(), text.end(), [](QChar c) {
                              return c.isPrint() && !c.isSurrogate();
                          });
    field.setFocus();
    // With everything selected, the first key or the paste replaces what the field held.
    field.selectAll();
    if (typeable) {
        // One key press per character, carrying the character as an input method delivers it.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    } else {
        QGuiApplication::clipboard()->setText(text);
        field.paste();
    }
}

} // namespace

// Compares the two programs row by row: the same password goes into the window's field and into a
// password file, and the resulting files or messages are held against each other. Every row gets
// its own folder, prompts, codec and window.
class WindowPasswordTest : public QObject {
    Q_OBJECT

    std::unique_ptr<kalvero::testing::ScratchFolder> folder_;
    std::unique_ptr<ScriptedPrompts> prompts_;
    std::unique_ptr<BlockFileCodec> codec_;
    std::unique_ptr<TForm1> form_;

    std::string File(const char* name) const { return folder_->File(name); }

    // Enters the password and runs "datei codieren" from `input` to `output`.
    void EncodeInWindow(const QString& password, const std::string& input,
                        const std::string& output) {
        // All answers are queued before the click, because the run asks for them while the click
        // is being handled: input, password again, output. The empty password is not asked for
        // again, so an answer queued for it would be left over.
        Enter(form_->Edit1, password);
        prompts_->QueueFileName(QString::fromStdString(input));
        if (!password.isEmpty()) {
            prompts_->QueuePassword(password); // asked again, typed alike
        }
        prompts_->QueueFileName(QString::fromStdString(output));
        QTest::mouseClick(&form_->SpeedButton1, Qt::LeftButton);
    }

    kalvero::testing::CliOutcome EncodeWithCli(const std::string& utf8, const std::string& input,
                                               const std::string& output) const {
        const std::string passwordFile = File("pw");
        // The line feed ends the password in the file, which is why none of the shared passwords
        // contains one.
        WriteBytes(passwordFile, ToByteString(utf8 + "\n"));
        return kalvero::testing::RunCli(
            {"encode", "-q", "--password-file", passwordFile, input, output});
    }

  private slots:
    void init() {
        folder_ = std::make_unique<kalvero::testing::ScratchFolder>();
        prompts_ = std::make_unique<ScriptedPrompts>();
        codec_ = std::make_unique<BlockFileCodec>();
        form_ = std::make_unique<TForm1>(*prompts_, *codec_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup() {
        // Taken down in the reverse order of init: the window was built on the prompts and the
        // codec, so it goes first, and the folder with the files goes last.
        form_.reset();
        codec_.reset();
        prompts_.reset();
        folder_.reset();
    }

    void sameFileAsTheCommandLine_data() {
        QTest::addColumn<QString>("utf8");
        for (const auto& password : kalvero::testing::AcceptedPasswords()) {
            QTest::newRow(password.name.c_str()) << QString::fromStdString(password.utf8);
        }
    }

    void sameFileAsTheCommandLine() {
        QFETCH(QString, utf8);
        const std::string input = File("plain");
        // A long password makes a pass per byte: a short file keeps that quick.
        WriteBytes(input,
                   kalvero::testing::PatternBytes(utf8.size() > 1000 ? 7 : 2 * BlockSize + 5));
        const std::string byWindow = File("by-window");
        const std::string byCli = File("by-cli");

        EncodeInWindow(utf8, input, byWindow);
        // The last prompt must be the end message; after a failed run an error would stand there.
        QCOMPARE(prompts_->Asked().back().kind, PromptKind::Message);
        QCOMPARE(prompts_->Asked().back().text, QStringLiteral("verschlüsselung beendet!"));
        const auto cli = EncodeWithCli(utf8.toStdString(), input, byCli);
        QVERIFY2(cli.exitCode == 0, cli.err.c_str());

        // Shows that the field took every character. A password cut short on entry is reported
        // here and not just as two differing files.
        QCOMPARE(form_->Edit1.text(), utf8);
        QVERIFY(ReadBytes(byWindow) == ReadBytes(byCli));
    }

    void sameRefusalAsTheCommandLine_data() {
        QTest::addColumn<QString>("utf8");
        for (const auto& password : kalvero::testing::RefusedPasswords()) {
            const QString text = QString::fromStdString(password.utf8);
            // Bytes that are no UTF-8 turn into U+FFFD in a QString, so "ab\xFF" comes back as
            // other bytes and gets no row. Three of the five refused passwords remain.
            if (text.toStdString() == password.utf8) { // text a window can hold at all
                QTest::newRow(password.name.c_str()) << text;
            }
        }
    }

    void sameRefusalAsTheCommandLine() {
        QFETCH(QString, utf8);
        const std::string input = File("plain");
        WriteBytes(input, kalvero::testing::PatternBytes(100));
        const std::string byWindow = File("by-window");
        const std::string byCli = File("by-cli");

        Enter(form_->Edit1, utf8);
        QCOMPARE(form_->Edit1.text(), utf8);
        // Only the input's name is queued: the refusal is due before the password is asked for
        // again and before an output is chosen.
        prompts_->QueueFileName(QString::fromStdString(input));
        QTest::mouseClick(&form_->SpeedButton1, Qt::LeftButton);
        QCOMPARE(prompts_->Asked().back().kind, PromptKind::Error);
        const auto cli = EncodeWithCli(utf8.toStdString(), input, byCli);
        QCOMPARE(cli.exitCode, 2);
        // The command line puts its own name before the message and a line feed behind it; the
        // text between must be the window's, letter for letter.
        QCOMPARE(QString::fromStdString(cli.err),
                 "kalvero-cli: " + prompts_->Asked().back().text + "\n");
        QVERIFY(!std::filesystem::exists(byWindow));
        QVERIFY(!std::filesystem::exists(byCli));
    }
};

QTEST_MAIN(WindowPasswordTest)
#include "WindowPasswordTest.moc"
