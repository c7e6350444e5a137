#include "SignalCleanup.h"

#include "SignalsHeld.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvero {

namespace {

// Every signal whose default action ends the process, that a program may catch and that
// another process sends (the faults a program raises itself are left to their default): these,
// and the real-time signals, whose numbers are known only at run time.
constexpr int namedSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT};
// An upper bound, since the arrays need a constant size: with glibc's NSIG of 65 it is 13 + 33 =
// 46 slots.
constexpr std::size_t mostHandled = std::size(namedSignals) + (NSIG - 32);

// Data behind a flag of 0 may be stale and must not be read. finished, inHand and nothingYet point
// into memory the caller owns.
struct Registrations {
    int temporaryFolder;
    char temporaryName[NAME_MAX + 1];
    volatile sig_atomic_t hasTemporaryPath;
    int terminal;
    termios savedTerminal;
    volatile sig_atomic_t hasTerminal;
    volatile sig_atomic_t progressLineShown;
    volatile sig_atomic_t progressLineBlanks; // 0: cleared by an escape sequence
    volatile sig_atomic_t hasRunReport;
    const char* finished;
    std::size_t finishedSize;
    const FileInHand* inHand;
    const char* nothingYet;
    std::size_t nothingYetSize;
    bool installed;
    int handled[mostHandled];
    std::size_t handledCount;
    struct sigaction previous[mostHandled];
};

Registrations registrations{};

void ListHandledSignals() {
    std::size_t count = 0;
    for (const int signal : namedSignals) {
        registrations.handled[count++] = signal;
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && count < mostHandled; ++signal) {
        registrations.handled[count++] = signal;
    }
    registrations.handledCount = count;
}

sigset_t HandledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < registrations.handledCount; ++i) {
        sigaddset(&set, registrations.handled[i]);
    }
    return set;
}

// Only async-signal-safe calls from here on.
void WriteAll(const char* text, std::size_t size) {
    while (size > 0) {
        // write may take only part of the text, so the loop goes on from where it stopped.
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written <= 0) {
            return; // a closed or broken standard error: nothing more can be said
        }
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteAll(const std::string& text) {
    WriteAll(text.data(), text.size());
}

enum class AtTheName { RunsFile, AsBefore, Another };

// What the output's name of the file in hand leads to: the file the run made, what stood there
// before (nothing, if nothing did), or a file another program put there meanwhile.
AtTheName WhatIsAtTheName(const FileInHand& file) {
    struct stat now {};
    if (fstatat(file.folder, file.name.c_str(), &now, file.followLinks ? 0 : AT_SYMLINK_NOFOLLOW) !=
        0) {
        // Gone: what stood there is no more, and no file of this run took its place.
        return file.existed ? AtTheName::Another : AtTheName::AsBefore;
    }
    // SameFile compares two integers and calls nothing: safe in a handler.
    if (file.madeKnown && SameFile(now, file.made)) {
        return AtTheName::RunsFile;
    }
    return file.existed && SameFile(now, file.before) ? AtTheName::AsBefore : AtTheName::Another;
}

void SayHowFarTheRunGot() {
    const FileInHand* const file = registrations.inHand;
    const AtTheName found = file != nullptr ? WhatIsAtTheName(*file) : AtTheName::AsBefore;
    const bool done = file != nullptr && found == AtTheName::RunsFile;
    if (registrations.finishedSize == 0 && !done) {
        WriteAll(registrations.nothingYet, registrations.nothingYetSize);
    }
    WriteAll(registrations.finished, registrations.finishedSize);
    if (file != nullptr) {
        WriteAll(done                           ? file->doneLine
                 : found == AtTheName::AsBefore ? file->interruptedLine
                                                : file->notOursLine);
    }
}

extern "C" void CleanUpAndDie(int signal) {
    if (registrations.hasTerminal) {
        // TCSAFLUSH also discards input typed but not yet read, so it does not reach the next
        // program on this terminal.
        tcsetattr(registrations.terminal, TCSAFLUSH, &registrations.savedTerminal);
    }
    if (registrations.hasTemporaryPath) {
        unlinkat(registrations.temporaryFolder, registrations.temporaryName, 0);
    }
    if (registrations.progressLineShown && registrations.progressLineBlanks > 0) {
        static constexpr char spaces[] = "                                ";
        [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, "\r", 1);
        // Written in pieces because the handler must not allocate: 70 blanks go out as 32, 32 and
        // 6.
        for (sig_atomic_t left = registrations.progressLineBlanks; left > 0;) {
            const sig_atomic_t part = left < 32 ? left : 32;
            ignored = write(STDERR_FILENO, spaces, static_cast<std::size_t>(part));
            left -= part;
        }
        ignored = write(STDERR_FILENO, "\r", 1);
    } else if (registrations.progressLineShown) {
        static constexpr char clearLine[] = "\r\033[K";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, clearLine, 4);
    } else if (registrations.hasTerminal) {
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    }
    if (registrations.hasRunReport) {
        SayHowFarTheRunGot();
    }
    // SA_RESETHAND has put back the default action; it takes effect when this handler returns.
    raise(signal);
}

} // namespace

SignalCleanup::SignalCleanup() {
    // A second instance would save CleanUpAndDie as the previous action and share the same record.
    if (registrations.installed) {
        throw std::logic_error("only one SignalCleanup at a time");
    }
    registrations.installed = true;
    ListHandledSignals();
    struct sigaction action {};
    action.sa_handler = CleanUpAndDie;
    action.sa_mask = HandledSet(); // one cleanup at a time
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < registrations.handledCount; ++i) {
        struct sigaction& previous = registrations.previous[i];
        sigaction(registrations.handled[i], nullptr, &previous);
        // A signal ignored at the start, such as SIGHUP under nohup, stays ignored. Its action is
        // saved all the same, so the destructor can restore every entry alike.
        if (previous.sa_handler != SIG_IGN) {
            sigaction(registrations.handled[i], &action, nullptr);
        }
    }
}

SignalCleanup::~SignalCleanup() {
    for (std::size_t i = 0; i < registrations.handledCount; ++i) {
        sigaction(registrations.handled[i], &registrations.previous[i], nullptr);
    }
    // Comes after the handlers are restored, so that CleanUpAndDie cannot meet a half-reset
    // record; it also clears installed, which permits a new instance.
    registrations = Registrations{};
}

void SignalCleanup::RegisterTemporaryFile(int folder, const std::string& name) {
    // Leaves room for the closing null: with a NAME_MAX of 255, a name of 255 bytes fits and one
    // of 256 is refused.
    if (name.size() >= sizeof registrations.temporaryName) {
        throw std::invalid_argument("temporary file name too long");
    }
    // Folder and name must change together, or a handler running in between could unlink the old
    // name in the new folder.
    const SignalsHeld held;
    registrations.temporaryFolder = folder;
    std::memcpy(registrations.temporaryName, name.data(), name.size());
    registrations.temporaryName[name.size()] = '\0';
    registrations.hasTemporaryPath = 1;
}

void SignalCleanup::ForgetTemporaryFile() {
    // A single sig_atomic_t store cannot be seen half done, so no signals are held here.
    registrations.hasTemporaryPath = 0;
}

void SignalCleanup::RegisterTerminal(int descriptor, const termios& saved) {
    const SignalsHeld held;
    registrations.terminal = descriptor;
    registrations.savedTerminal = saved;
    registrations.hasTerminal = 1;
}

void SignalCleanup::ForgetTerminal() {
    registrations.hasTerminal = 0;
}

void SignalCleanup::SetProgressLineShown(bool shown, std::size_t blanks) {
    // Set before the flag, so that a newly shown line is not cleared by an outdated count; the cap
    // keeps the cast in range.
    registrations.progressLineBlanks =
        static_cast<sig_atomic_t>(std::min<std::size_t>(blanks, 4096));
    registrations.progressLineShown = shown ? 1 : 0;
}

// Keeps pointers, not copies: the texts and inHand must stay alive and unmoved until the next call
// or ForgetRunReport.
void SignalCleanup::SetRunReport(std::string_view finished, const FileInHand* inHand,
                                 std::string_view nothingYet) {
    const SignalsHeld held;
    registrations.finished = finished.data();
    registrations.finishedSize = finished.size();
    registrations.inHand = inHand;
    registrations.nothingYet = nothingYet.data();
    registrations.nothingYetSize = nothingYet.size();
    registrations.hasRunReport = 1;
}

void SignalCleanup::ForgetRunReport() {
    registrations.hasRunReport = 0;
}

} // namespace kalvero
