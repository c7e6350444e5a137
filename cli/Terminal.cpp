/*
 * Prompts go out through one write loop, and answers come in one byte per read, so nothing after
 * the line's end is taken. A yes/no question leaves line editing to the terminal and is put again
 * until YesOrNo understands the answer. A hidden question turns that editing off together with the
 * echo, so ReadCharacters does the erasing itself, using the control characters from the saved
 * settings. Around the switch the order matters: register the saved settings, change them, read,
 * restore, forget.
 */
#include "Terminal.h"

#include "Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kalvero {

namespace {

// A control character of `settings`, or -1 when it is switched off.
int Special(const termios& settings, int index) {
    const cc_t c = settings.c_cc[index];
    // -1 lies outside the 0 to 255 a typed byte can be, so a switched-off character matches
    // nothing in ReadCharacters.
    return c == _POSIX_VDISABLE ? -1 : c;
}

} // namespace

std::optional<bool> YesOrNo(const std::string& answer) {
    const auto first = answer.find_first_not_of(" \t\r");
    const auto last = answer.find_last_not_of(" \t\r");
    // For " Ja\r" first is 1 and last is 2, so two characters are kept; a blank answer has no
    // first, and substr would throw on it.
    std::string word = first == std::string::npos ? "" : answer.substr(first, last - first + 1);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "j" || word == "ja" || word == "y" || word == "yes") {
        return true;
    }
    if (word.empty() || word == "n" || word == "nein" || word == "no") {
        return false;
    }
    return std::nullopt;
}

std::optional<Terminal> Terminal::Open() {
    FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.IsOpen()) {
        return std::nullopt;
    }
    return Terminal(std::move(terminal));
}

bool WriteAllOrGiveUp(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero gives up too, since retrying a write that takes nothing could loop forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Terminal::Show(const std::string& text) {
    WriteAllOrGiveUp(terminal_.Get(), text); // a terminal that takes no prompt still answers
}

std::optional<std::string> Terminal::ReadLine() {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(terminal_.Get(), &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Text typed before the end of input still counts as a line.
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

std::optional<std::string> Terminal::ReadCharacters(std::size_t longest, const termios& settings) {
    const int erase = Special(settings, VERASE);
    const int kill = Special(settings, VKILL);
    const int end = Special(settings, VEOF);
    std::string line;
    line.reserve(longest + 1); // growing would give back copies of the password unwiped
    bool tooLong = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(terminal_.Get(), &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Unsigned, so that bytes from 128 up compare equal to what Special returns.
        const int typed = static_cast<unsigned char>(c);
        if (n <= 0 || c == '\n' || c == '\r' || typed == end) {
            if (tooLong) {
                // With longest 3, "abcde" keeps "abcd" and drops the "e". Erasing one character
                // then leaves "abc", which is padded back to 4 bytes: once something was dropped,
                // only the kill character makes the line acceptable again.
                line.resize(longest + 1);
            } else if (line.empty() && c != '\n' && c != '\r') {
                // Enter alone gives an empty line; only an end character or a failed read with
                // nothing typed gets here.
                return std::nullopt;
            }
            return line;
        }
        if (typed == erase || c == '\b' || c == '\177') {
            // One character, however many bytes it takes in UTF-8.
            while (!line.empty() && IsContinuation(line.back())) {
                line.pop_back();
            }
            if (!line.empty()) {
                line.pop_back();
            }
        } else if (typed == kill) {
            line.clear();
            tooLong = false;
        } else if (line.size() <= longest) {
            line.push_back(c);
        } else {
            tooLong = true; // read on to the line's end, so nothing of it is left for later
        }
    }
}

std::optional<std::string> Terminal::ReadHidden(const std::string& prompt, std::size_t longest,
                                                SignalCleanup& cleanup) {
    termios saved{};
    if (::tcgetattr(terminal_.Get(), &saved) != 0) {
        Show(prompt);
        return ReadLine();
    }
    // Registered before the echo goes off, so a signal in between finds the settings to restore.
    cleanup.RegisterTerminal(terminal_.Get(), saved);
    // Without the canonical mode the terminal keeps no line of its own, whose length it limits;
    // the signal characters still work.
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    hidden.c_cc[VMIN] = 1;
    hidden.c_cc[VTIME] = 0;
    ::tcsetattr(terminal_.Get(), TCSAFLUSH, &hidden);
    // The switch discards unread input, so the prompt follows it: what is typed in reply is
    // neither echoed nor thrown away.
    Show(prompt);
    // POSIX lets VMIN share its slot with VEOF, so the end character is looked up in `saved`, not
    // in `hidden`.
    std::optional<std::string> line = ReadCharacters(longest, saved);
    Show("\n");
    ::tcsetattr(terminal_.Get(), TCSAFLUSH, &saved);
    cleanup.ForgetTerminal();
    return line;
}

bool Terminal::AskYesOrNo(const std::string& question) {
    for (;;) {
        Show(question);
        const std::optional<std::string> answer = ReadLine();
        if (!answer) {
            Show("\n"); // an end of input (Ctrl-D) ends the question's line too
            return false;
        }
        if (const std::optional<bool> yes = YesOrNo(*answer)) {
            return *yes;
        }
    }
}

} // namespace kalvero
