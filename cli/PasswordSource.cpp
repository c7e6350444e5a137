#include "PasswordSource.h"

#include "ErrorText.h"
#include "FileDescriptor.h"
#include "FileError.h"
#include "SameFile.h"
#include "SecretMemory.h"
#include "Terminal.h"
#include "VisibleText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kalvero {

namespace {

// 64 Ki characters, each of which takes up to three bytes in UTF-8 (the euro sign does).
constexpr std::size_t longestLine = 3 * 64 * 1024;

// The file or descriptor the password comes from; `name` names it in messages.
struct PasswordFile {
    FileDescriptor descriptor;
    std::string name;
};

// Read a byte at a time: from a shared stream nothing past the first line is taken.
std::string FirstLine(const PasswordFile& file) {
    std::string line;
    // Room for the longest line at once: growing would give back copies of it unwiped.
    line.reserve(longestLine);
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(file.descriptor.Get(), &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int readError = errno;
            Wipe(line);
            throw FileError(FileOperation::Read, file.name, readError);
        }
        if (n == 0 || byte == '\n') {
            break;
        }
        if (line.size() == longestLine) {
            Wipe(line);
            throw PasswordRefused("Die erste Zeile von " + NameInText(file.name) +
                                  " ist länger als " + std::to_string(longestLine) + " Bytes.");
        }
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Asked with `prompt`, and again with `again` unless that is null.
std::string AskOnTerminal(const char* prompt, const char* again, SignalCleanup& cleanup) {
    std::optional<Terminal> terminal = Terminal::Open();
    if (!terminal) {
        throw PasswordRefused("Kein Terminal für die Passwortabfrage: bitte --password-file "
                              "oder --password-fd angeben.");
    }
    const auto ask = [&](const char* prompt) {
        std::optional<std::string> typed = terminal->ReadHidden(prompt, longestLine, cleanup);
        if (typed && typed->size() > longestLine) {
            Wipe(*typed);
            throw PasswordRefused("Das Passwort ist länger als " + std::to_string(longestLine) +
                                  " Bytes.");
        }
        return typed;
    };
    std::optional<std::string> first = ask(prompt);
    if (!first) {
        throw PasswordRefused("Kein Passwort eingegeben.");
    }
    const WipedAtExit wipedFirst(*first);
    if (again != nullptr) {
        std::optional<std::string> second = ask(again);
        const bool same = second == first;
        if (second) {
            Wipe(*second);
        }
        if (!same) {
            throw PasswordRefused("Die beiden Passwörter stimmen nicht überein.");
        }
    }
    return std::string(*first); // the copy is the caller's to wipe
}

// Standard input as the input and again, under another name, as the password's source: from
// a stream the two would take each other's bytes, from a file the password would be the
// input's first line.
void RefuseSharedStream(const CommandLine& line, const PasswordFile& file) {
    struct stat input {};
    if (line.input != "-" || ::fstat(STDIN_FILENO, &input) != 0) {
        return;
    }
    struct stat password {};
    if (::fstat(file.descriptor.Get(), &password) != 0) {
        throw FileError(FileOperation::Size, file.name, errno);
    }
    if (SameFile(password, input)) {
        throw PasswordRefused("Das Passwort und die EINGABE „-“ kämen beide aus der "
                              "Standardeingabe.");
    }
}

std::string PasswordFromFile(const CommandLine& line, PasswordFile file) {
    RefuseSharedStream(line, file);
    std::string password = FirstLine(file);
    if (file.descriptor.Close() != 0) {
        const int closeError = errno;
        Wipe(password);
        throw FileError(FileOperation::Close, file.name, closeError);
    }
    return password;
}

// The first line of `file` or of `descriptor`, whichever is given.
std::optional<std::string> PasswordGiven(const CommandLine& line,
                                         const std::optional<std::string>& path,
                                         const std::optional<int>& descriptor) {
    if (path) {
        FileDescriptor file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.IsOpen()) {
            throw FileError(FileOperation::Open, *path, errno);
        }
        return PasswordFromFile(line, {std::move(file), *path});
    }
    if (descriptor) {
        // The descriptor was handed to this process for the password alone.
        return PasswordFromFile(line,
                                {FileDescriptor(*descriptor),
                                 NotAFileName("Dateideskriptor " + std::to_string(*descriptor))});
    }
    return std::nullopt;
}

} // namespace

std::string ObtainPassword(const CommandLine& line, SignalCleanup& cleanup) {
    if (std::optional<std::string> given =
            PasswordGiven(line, line.passwordFile, line.passwordDescriptor)) {
        return std::move(*given);
    }
    if (line.rekey) {
        return AskOnTerminal("Altes Passwort: ", nullptr, cleanup);
    }
    return AskOnTerminal(
        "Passwort: ", line.direction == Direction::Encode ? "Passwort wiederholen: " : nullptr,
        cleanup);
}

std::string ObtainNewPassword(const CommandLine& line, SignalCleanup& cleanup) {
    if (std::optional<std::string> given =
            PasswordGiven(line, line.newPasswordFile, line.newPasswordDescriptor)) {
        return std::move(*given);
    }
    return AskOnTerminal("Neues Passwort: ", "Neues Passwort wiederholen: ", cleanup);
}

} // namespace kalvero
