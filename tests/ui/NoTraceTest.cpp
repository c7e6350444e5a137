// The real dialogs under an X server. The program writes no file but the chosen output: the file
// dialogs, the question and a whole run leave the home and runtime folders, set up empty for this
// process, empty. And a file offered to the open dialog is taken with Enter.
#include "BlockFileCodec.h"
#include "Unit1.h"
#include "WidgetPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdlib.h>

using namespace kalvero;

namespace {

// Every entry below `folder`, files and folders alike.
QStringList Entries(const QString& folder) {
    QStringList entries;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        entries.append(walk.next());
    }
    return entries;
}

} // namespace

class NoTraceTest : public QObject {
    Q_OBJECT

    // Answers each modal dialog as it comes up, in order; the steps say what to do with it, and
    // return false for a dialog they do not expect. A dialog still open after the deadline is
    // rejected, so that a test fails instead of hanging.
    std::vector<std::function<bool(QWidget&)>> steps_;
    QTimer driver_;
    QDeadlineTimer deadline_;

    void Drive() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (!steps_.empty() && steps_.front()(*modal)) {
            steps_.erase(steps_.begin());
        } else if (deadline_.hasExpired()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        }
    }

    void StartDriving() {
        deadline_.setRemainingTime(10000);
        connect(&driver_, &QTimer::timeout, this, &NoTraceTest::Drive, Qt::UniqueConnection);
        driver_.start(20);
    }

  private slots:
    void init() { steps_.clear(); }

    void offeredInputIsTakenWithEnter() {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString input = work.filePath("angeboten.txt");
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("zum codieren");
        file.close();

        WidgetPrompts prompts;
        BlockFileCodec codec;
        TForm1 form(prompts, codec);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.OfferInput(input);
        QStringList offered;
        bool saveOpened = false;
        steps_ = {[&](QWidget& modal) {
                      auto* dialog = qobject_cast<QFileDialog*>(&modal);
                      if (dialog == nullptr) {
                          return false;
                      }
                      offered = dialog->selectedFiles();
                      QWidget* focus = dialog->focusWidget();
                      QTest::keyClick(focus != nullptr ? focus : dialog, Qt::Key_Return);
                      return true;
                  },
                  [&](QWidget& modal) {
                      auto* dialog = qobject_cast<QFileDialog*>(&modal);
                      if (dialog == nullptr || dialog->acceptMode() != QFileDialog::AcceptSave) {
                          return false;
                      }
                      saveOpened = true;
                      dialog->reject();
                      return true;
                  }};
        StartDriving();
        QTest::mouseClick(&form.SpeedButton2, Qt::LeftButton);
        driver_.stop();
        QCOMPARE(offered, QStringList{input});
        QVERIFY(saveOpened); // the input was taken and opened, so the save dialog came next
        QVERIFY(steps_.empty());
        QCOMPARE(form.OpenDialog1.fileName, input);
    }

    void dialogsAndARunWriteOnlyTheOutput() {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString input = work.filePath("brief.txt");
        const QString output = work.filePath("brief.kal");
        for (const QString& name : {input, output}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(3 * 10111 + 5, 'k'));
        }

        WidgetPrompts prompts;
        BlockFileCodec codec;
        TForm1 form(prompts, codec);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        const auto chooseIn = [](QWidget& modal, const QString& file) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            if (dialog == nullptr) {
                return false;
            }
            dialog->setDirectory(QStringLiteral("/usr/share")); // folders a dialog would note
            dialog->setDirectory(QStringLiteral("/etc"));
            // The name alone in the file's folder, typed into a name field without focus: the
            // dialog's file list may not have read the folder yet, and a name field with focus
            // is not filled in for a file the list does not show.
            const QFileInfo chosen(file);
            dialog->setDirectory(chosen.path());
            if (QWidget* focus = dialog->focusWidget()) {
                focus->clearFocus();
            }
            dialog->selectFile(chosen.fileName());
            static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept
            return true;
        };
        const auto press = [](QMessageBox::StandardButton button) {
            return [button](QWidget& modal) {
                auto* box = qobject_cast<QMessageBox*>(&modal);
                if (box == nullptr || box->button(button) == nullptr) {
                    return false;
                }
                box->button(button)->click();
                return true;
            };
        };
        // The warning about the empty password comes between the two file dialogs.
        steps_ = {[&](QWidget& modal) { return chooseIn(modal, input); }, press(QMessageBox::Ok),
                  [&](QWidget& modal) { return chooseIn(modal, output); }, press(QMessageBox::Yes),
                  press(QMessageBox::Ok)};
        StartDriving();
        QTest::mouseClick(&form.SpeedButton1, Qt::LeftButton);
        driver_.stop();
        QVERIFY(steps_.empty());
        QCOMPARE(QFileInfo(output).size(), qint64(3 * 10111 + 5));
        QFile coded(output);
        QVERIFY(coded.open(QIODevice::ReadOnly));
        QVERIFY(coded.readAll() != QByteArray(3 * 10111 + 5, 'k'));
        QStringList left = Entries(work.path());
        left.sort();
        QCOMPARE(left, (QStringList{output, input}));
    }
};

int main(int argc, char** argv) {
    // The folders exist before the toolkit starts, so that it takes them for the user's.
    char home[] = "/tmp/kalvero-home-XXXXXX";
    char runtime[] = "/tmp/kalvero-runtime-XXXXXX";
    if (mkdtemp(home) == nullptr || mkdtemp(runtime) == nullptr) {
        std::perror("mkdtemp");
        return EXIT_FAILURE;
    }
    setenv("HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        unsetenv(name); // so that they lie inside the home
    }
    int failed = 0;
    {
        QApplication application(argc, argv);
        NoTraceTest test;
        failed = QTest::qExec(&test, argc, argv);
    }
    for (const char* folder : {home, runtime}) {
        const QStringList written = Entries(QString::fromLocal8Bit(folder));
        if (!written.isEmpty()) {
            std::fprintf(stderr, "FAIL!  : written outside the output: %s\n",
                         qPrintable(written.join(QStringLiteral(", "))));
            ++failed;
        }
        QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    }
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

#include "NoTraceTest.moc"
