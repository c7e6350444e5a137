#include "PasswordSource.h"

#include "ByteFile.h"
#include "ErrorText.h"
#include "FileSystem.h"
#include "SecretMemory.h"
#include "Terminal.h"
#include "VisibleText.h"

#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvero {

namespace {

// 64 Ki characters, each of which takes up to three bytes in UTF-8 (the euro sign does).
constexpr std::size_t longestLine = 3 * 64 * 1024;

std::string FirstLine(ByteFile& file) {
    std::string line;
    // Room for the longest line at once: growing would give back copies of it unwiped.
    line.reserve(longestLine);
    std::uint8_t byte = 0;
    while (file.Read(std::span(&byte, 1)) == 1 && byte != '\n') {
        if (line.size() == longestLine) {
            Wipe(line);
            throw PasswordRefused("Die erste Zeile von " + NameInText(file.Path()) +
                                  " ist länger als " + std::to_string(longestLine) + " Bytes.");
        }
        line.push_back(static_cast<char>(byte));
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
void RefuseSharedStream(const CommandLine& line, ByteFile& file) {
    struct stat input {};
    if (line.input != "-" || ::fstat(STDIN_FILENO, &input) != 0) {
        return;
    }
    const struct stat password = file.Status();
    if (password.st_dev == input.st_dev && password.st_ino == input.st_ino) {
        throw PasswordRefused("Das Passwort und die EINGABE „-“ kämen beide aus der "
                              "Standardeingabe.");
    }
}

std::string PasswordFromFile(const CommandLine& line, ByteFile file) {
    RefuseSharedStream(line, file);
    std::string password = FirstLine(file);
    try {
        file.Close();
    } catch (...) {
        Wipe(password);
        throw;
    }
    return password;
}

} // namespace

std::string ObtainPassword(const CommandLine& line, SignalCleanup& cleanup) {
    PosixFileSystem files;
    if (line.passwordFile) {
        return PasswordFromFile(line, ByteFile::OpenForReading(files, *line.passwordFile));
    }
    if (line.passwordDescriptor) {
        // The descriptor was handed to this process for the password alone.
        const int descriptor = *line.passwordDescriptor;
        return PasswordFromFile(
            line, ByteFile(files, descriptor,
                           NotAFileName("Dateideskriptor " + std::to_string(descriptor))));
    }
    return AskOnTerminal(line.direction, cleanup);
}

} // namespace kalvero
