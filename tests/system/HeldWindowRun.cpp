// The window in a process of its own, held in the middle of a run for another process to look
// into its memory. The password comes as a line on standard input and is typed into the field
// key by key (or, for a file manager's action, given to its password dialog); the prompts are
// scripted. Once the run has coded its first blocks, Escape brings up the stop question, and
// while it waits the process writes "held ADDRESS BYTES" (the field's own text, which is the
// toolkit's) to standard output and reads a line from standard input; then the run is stopped.
// The exit status is 0 only when the run was held and ended as stopped.
//
//   held_window_run field|drop|action encode|decode OUTPUT INPUT...
//
// field: the inputs marked in the open dialog (one, or several into the folder OUTPUT); drop:
// the inputs dropped on the command, into the folder OUTPUT; action: the one input offered as a
// file manager's action offers it, the password asked before the dialogs.
#include "BlockFileCodec.h"
#include "PrivateMemory.h"
#include "ScriptedPrompts.h"
#include "SecretMemory.h"
#include "Unit1.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace kalvero;

namespace {

// The first line of standard input, read straight into locked pages: this process's own copy
// must not be what the look finds.
LockedBytes ReadPasswordLine() {
    LockedBytes line;
    line.reserve(4096);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
        line.push_back(static_cast<std::uint8_t>(byte));
    }
    return line;
}

QString AsText(const LockedBytes& utf8) {
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                             static_cast<qsizetype>(utf8.size()));
}

// One key press per character, each carrying its character as an input method delivers it.
void Type(QWidget& field, const LockedBytes& utf8) {
    field.setFocus();
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t length = 1;
        while (at + length < utf8.size() && (utf8[at + length] & 0xC0) == 0x80) {
            ++length;
        }
        const QString character = QString::fromUtf8(reinterpret_cast<const char*>(&utf8[at]),
                                                    static_cast<qsizetype>(length));
        QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, character, Qt::NoModifier);
        at += length;
    }
}

void Drop(QWidget& target, const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& name : names) {
        urls.append(QUrl::fromLocalFile(name));
    }
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
}

// Says where the field's text lies and waits for the go-ahead.
void Hold(const TForm1& form) {
    const QString text = form.Edit1.text(); // shares the field's buffer, copies nothing
    std::printf("held %llx %llu\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(text.constData())),
                static_cast<unsigned long long>(text.size() * sizeof(QChar)));
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("held_window_run field|drop|action encode|decode OUTPUT INPUT...\n", stderr);
        return 2;
    }
    const std::string_view how = argv[1];
    const bool encode = std::string_view(argv[2]) == "encode";
    const QString output = QString::fromLocal8Bit(argv[3]);
    QStringList inputs;
    for (int index = 4; index < argc; ++index) {
        inputs.append(QString::fromLocal8Bit(argv[index]));
    }
    const bool several = inputs.size() > 1 || how == "drop";

    KeepMemoryPrivate(); // as the window's own main does
    const LockedBytes password = ReadPasswordLine();
    QApplication application(argc, argv);
    ScriptedPrompts prompts;
    BlockFileCodec codec;
    TForm1 form(prompts, codec);
    form.show();

    if (how == "action") {
        form.OfferInput(inputs.front());
        prompts.QueuePassword(AsText(password));
        prompts.QueueOfferedFileName();
    } else {
        Type(form.Edit1, password);
        if (how == "field") {
            prompts.QueueFileNames(inputs);
        }
    }
    if (encode && !password.empty()) {
        prompts.QueuePassword(AsText(password)); // the repetition, as its dialog gives it
    }
    if (several) {
        prompts.QueueChoice(0); // into a folder
    }
    prompts.QueueFileName(output);

    prompts.QueueAnswer(Answer::Yes); // the stop question, the only yes-or-no one here
    bool held = false;
    QString ending; // the last message: a run stopped where it was held begins "abgebrochen"
    const QString restingCaption = form.Panel3.Caption();
    prompts.OnPrompt([&](const PromptRecord& record) {
        if (record.kind == PromptKind::Question) {
            held = true;
            Hold(form);
        } else if (record.kind == PromptKind::Message || record.kind == PromptKind::Error) {
            ending = record.text;
            QTimer::singleShot(0, &QCoreApplication::quit);
        }
    });
    // Once a block has been shown the run is inside the codec, its set-up made.
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        if (!held && form.Running() && form.Panel3.Caption() != restingCaption) {
            QTest::keyClick(&form, Qt::Key_Escape);
        }
    });
    escape.start(0);

    QTimer::singleShot(0, [&] {
        if (how == "action") {
            form.StartOfferedRun(encode ? Direction::Encode : Direction::Decode);
        } else if (how == "drop") {
            Drop(encode ? form.SpeedButton1 : form.SpeedButton2, inputs);
        } else {
            QTest::mouseClick(encode ? &form.SpeedButton1 : &form.SpeedButton2, Qt::LeftButton);
        }
    });
    QApplication::exec();
    if (!held || !ending.startsWith(QStringLiteral("abgebrochen"))) {
        std::fprintf(stderr, "the run was not held and stopped; it ended with: %s\n",
                     qPrintable(ending));
        return 1;
    }
    return 0;
}
