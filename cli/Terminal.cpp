#include "Terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kalvero {

std::optional<Terminal> Terminal::Open() {
    const int descriptor = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    return Terminal(descriptor);
}

Terminal::~Terminal() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

Terminal::Terminal(Terminal&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

bool WriteAllOrGiveUp(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Terminal::Show(const std::string& text) {
    WriteAllOrGiveUp(descriptor_, text); // a terminal that takes no prompt still answers
}

std::optional<std::string> Terminal::ReadLine() {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(descriptor_, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

std::optional<std::string> Terminal::ReadHidden(const std::string& prompt, SignalCleanup& cleanup) {
    termios saved{};
    const bool canHide = ::tcgetattr(descriptor_, &saved) == 0;
    if (canHide) {
        cleanup.RegisterTerminal(descriptor_, saved);
        termios hidden = saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(descriptor_, TCSAFLUSH, &hidden);
    }
    Show(prompt);
    std::optional<std::string> line = ReadLine();
    if (canHide) {
        ::tcsetattr(descriptor_, TCSAFLUSH, &saved);
        cleanup.ForgetTerminal();
    }
    return line;
}

std::optional<std::string> Terminal::Ask(const std::string& question) {
    Show(question);
    return ReadLine();
}

} // namespace kalvero
