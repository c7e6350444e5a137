// kalvero-window-bench: the window's encode run of a file, from the click on "datei codieren" to
// its end message, with every report painted; and the codec's run of the same file into the same
// kind of output with an observer that shows nothing. Without a display it paints off screen.
//
//   kalvero-window-bench --input=PATH --output=PATH [--runs=N] [--verbose]
//
// Prints the best window time in seconds; --verbose adds a line with the codec's.
#include "BlockFileCodec.h"
#include "ScriptedPrompts.h"
#include "SilentObserver.h"
#include "Unit1.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>

namespace {

using namespace kalvero;

const char* const Password = "Kalvero-2000";

// The best of `runs` timings of `run`, in seconds; the output is removed before each.
double Best(int runs, const std::string& output, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        std::remove(output.c_str());
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

std::string Value(const std::string& argument, const char* option) {
    return argument.starts_with(option) ? argument.substr(std::strlen(option)) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    std::string input;
    std::string output;
    int runs = 3;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--input=")) {
            input = Value(argument, "--input=");
        } else if (argument.starts_with("--output=")) {
            output = Value(argument, "--output=");
        } else if (argument.starts_with("--runs=")) {
            runs = std::max(1, std::atoi(Value(argument, "--runs=").c_str()));
        } else if (argument == "--verbose") {
            verbose = true;
        } else {
            std::cerr << "kalvero-window-bench: unknown argument " << argument << '\n';
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        std::cerr << "usage: kalvero-window-bench --input=PATH --output=PATH [--runs=N]\n";
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qtApplication(argc, argv);
    ScriptedPrompts prompts;
    BlockFileCodec windowCodec;
    TForm1 form(prompts, windowCodec);
    form.show();
    form.Edit1.setText(QString::fromLatin1(Password));
    QApplication::processEvents();

    bool ended = true;
    const double window = Best(runs, output, [&] {
        prompts.QueueFileName(QString::fromStdString(input));
        prompts.QueuePassword(QString::fromLatin1(Password)); // asked again before encoding
        prompts.QueueFileName(QString::fromStdString(output));
        form.SpeedButton1Click();
        ended =
            ended && !prompts.Asked().empty() && prompts.Asked().back().kind == PromptKind::Message;
    });
    if (!ended) {
        std::cerr << "kalvero-window-bench: the window's run did not end with its end message\n";
        return 1;
    }
    std::cout << std::fixed << std::setprecision(3) << window << '\n';
    if (verbose) {
        SilentObserver observer;
        const double codec = Best(runs, output, [&] {
            BlockFileCodec codec;
            codec.OpenInput(input);
            codec.CreateOutput(output); // flushed and put in place too
            (void)codec.RunBlocks(Direction::Encode, ToByteString(Password), observer);
        });
        std::cout << codec << '\n';
    }
    std::remove(output.c_str());
    return 0;
}
