#include "SignalCleanup.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace kalvero {

namespace {

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Registrations {
    char temporaryPath[PATH_MAX + 1];
    volatile sig_atomic_t hasTemporaryPath;
    int terminal;
    termios savedTerminal;
    volatile sig_atomic_t hasTerminal;
    volatile sig_atomic_t progressLineShown;
    bool installed;
};

Registrations registrations{};

sigset_t HandledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : handledSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Only async-signal-safe calls from here on.
extern "C" void CleanUpAndDie(int signal) {
    if (registrations.hasTerminal) {
        tcsetattr(registrations.terminal, TCSAFLUSH, &registrations.savedTerminal);
    }
    if (registrations.hasTemporaryPath) {
        unlink(registrations.temporaryPath);
    }
    if (registrations.progressLineShown) {
        static constexpr char clearLine[] = "\r\033[K";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, clearLine, 4);
    } else if (registrations.hasTerminal) {
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    }
    // SA_RESETHAND has put back the default action; it takes effect when this handler returns.
    raise(signal);
}

} // namespace

SignalCleanup::SignalCleanup() {
    if (registrations.installed) {
        throw std::logic_error("only one SignalCleanup at a time");
    }
    registrations.installed = true;
    struct sigaction action {};
    action.sa_handler = CleanUpAndDie;
    action.sa_mask = HandledSet(); // one cleanup at a time
    action.sa_flags = SA_RESETHAND;
    for (const int signal : handledSignals) {
        sigaction(signal, &action, nullptr);
    }
}

SignalCleanup::~SignalCleanup() {
    for (const int signal : handledSignals) {
        std::signal(signal, SIG_DFL);
    }
    registrations = Registrations{};
}

void SignalCleanup::RegisterTemporaryFile(const std::string& path) {
    const SignalsHeldBack held;
    const std::size_t length = std::min(path.size(), sizeof registrations.temporaryPath - 1);
    std::memcpy(registrations.temporaryPath, path.data(), length);
    registrations.temporaryPath[length] = '\0';
    registrations.hasTemporaryPath = 1;
}

void SignalCleanup::ForgetTemporaryFile() {
    registrations.hasTemporaryPath = 0;
}

void SignalCleanup::RegisterTerminal(int descriptor, const termios& saved) {
    const SignalsHeldBack held;
    registrations.terminal = descriptor;
    registrations.savedTerminal = saved;
    registrations.hasTerminal = 1;
}

void SignalCleanup::ForgetTerminal() {
    registrations.hasTerminal = 0;
}

void SignalCleanup::SetProgressLineShown(bool shown) {
    registrations.progressLineShown = shown ? 1 : 0;
}

SignalsHeldBack::SignalsHeldBack() {
    const sigset_t set = HandledSet();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeldBack::~SignalsHeldBack() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace kalvero
