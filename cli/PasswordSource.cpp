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

std::string AskOnTerminal(Direction direction, SignalCleanup& cleanup) {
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
    std::optional<std::string> first = ask("Passwort: ");
    if (!first) {
        throw PasswordRefused("Kein Passwort eingegeben.");
    }
    const WipedAtExit wipedFirst(*first);
    if (direction == Direction::Encode) {
        std::optional<std::string> second = ask("Passwort wiederholen: ");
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

} // namespace

std::string ObtainPassword(const CommandLine& line, SignalCleanup& cleanup) {
    if (line.passwordFile) {
        FileDescriptor file(::open(line.passwordFile->c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.IsOpen()) {
            throw FileError(FileOperation::Open, *line.passwordFile, errno);
        }
        return PasswordFromFile(line, {std::move(file), *line.passwordFile});
    }
    if (line.passwordDescriptor) {
        // The descriptor was handed to this process for the password alone.
        const int descriptor = *line.passwordDescriptor;
        return PasswordFromFile(line,
                                {FileDescriptor(descriptor),
                                 NotAFileName("Dateideskriptor " + std::to_string(descriptor))});
    }
    return AskOnTerminal(line.direction, cleanup);
}

} // namespace kalvero
