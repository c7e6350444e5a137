#include "PasswordSource.h"

#include "ByteFile.h"
#include "FileSystem.h"
#include "Terminal.h"

#include <cstdint>

namespace kalvero {

namespace {

// 64 Ki characters, each of which takes up to three bytes in UTF-8 (the euro sign does).
constexpr std::size_t longestLine = 3 * 64 * 1024;

std::string FirstLine(ByteFile& file) {
    std::string line;
    std::uint8_t byte = 0;
    while (file.Read(std::span(&byte, 1)) == 1 && byte != '\n') {
        if (line.size() == longestLine) {
            throw PasswordRefused("Die erste Zeile von „" + file.Path() + "“ ist länger als " +
                                  std::to_string(longestLine) + " Bytes.");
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
    const std::optional<std::string> first = terminal->ReadHidden("Passwort: ", cleanup);
    if (!first) {
        throw PasswordRefused("Kein Passwort eingegeben.");
    }
    if (direction == Direction::Encode) {
        const std::optional<std::string> second =
            terminal->ReadHidden("Passwort wiederholen: ", cleanup);
        if (second != first) {
            throw PasswordRefused("Die beiden Passwörter stimmen nicht überein.");
        }
    }
    return *first;
}

} // namespace

std::string ObtainPassword(const CommandLine& line, SignalCleanup& cleanup) {
    PosixFileSystem files;
    if (line.passwordFile) {
        ByteFile file = ByteFile::OpenForReading(files, *line.passwordFile);
        std::string password = FirstLine(file);
        file.Close();
        return password;
    }
    if (line.passwordDescriptor) {
        // The descriptor was handed to this process for the password alone.
        ByteFile file(files, *line.passwordDescriptor,
                      "Dateideskriptor " + std::to_string(*line.passwordDescriptor));
        std::string password = FirstLine(file);
        file.Close();
        return password;
    }
    return AskOnTerminal(line.direction, cleanup);
}

} // namespace kalvero
