#include "PasswordCheck.h"

#include "BlockFileCodec.h"
#include "ByteString.h"
#include "ErrorText.h"
#include "FileDescriptor.h"
#include "FileError.h"
#include "KalveroCli.h"
#include "Messages.h"
#include "PasswordEncoding.h"
#include "RandomBytesHint.h"
#include "RunPasswords.h"
#include "SecretMemory.h"
#include "SignalCleanup.h"
#include "SignalsHeld.h"
#include "VisibleText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kalvero {

namespace {

struct CodedFile {
    std::string name;
    ByteString start; // its first block, as coded
};

// The first block of the coded file `name`; nullopt after saying why it cannot be had. Looked
// at before it is opened, as opening a device has effects of its own.
std::optional<CodedFile> ReadStart(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        Say(GermanErrorText(FileOperation::Open, name, errno));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        Say(S_ISDIR(status.st_mode)
                ? GermanErrorText(FileOperation::Open, name, EISDIR)
                : Quoted(name) + " ist keine gewöhnliche Datei; check prüft nur Dateien.");
        return std::nullopt;
    }
    const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        Say(GermanErrorText(FileOperation::Open, name, errno));
        return std::nullopt;
    }
    std::optional<ByteString> start = CodedStart(file.Get());
    if (!start) {
        Say(GermanErrorText(FileOperation::Read, name, errno));
        return std::nullopt;
    }
    return CodedFile{name, std::move(*start)};
}

// The candidates of a list, one password a line, each wiped when the check is over. A line that
// is no password (invalid UTF-8, a character Windows-1252 lacks) is said by its number and left
// out.
class Candidates {
  public:
    explicit Candidates(const std::string& path) : path_(path) {
        const SecretVector<char> text = ReadAll();
        std::size_t number = 0;
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t end = begin;
            while (end < text.size() && text[end] != '\n') {
                ++end;
            }
            std::string_view candidate(text.data() + begin, end - begin);
            if (!candidate.empty() && candidate.back() == '\r') {
                candidate.remove_suffix(1);
            }
            Take(++number, candidate);
            begin = end + 1;
        }
    }
    ~Candidates() {
        for (ByteString& password : passwords_) {
            Wipe(password);
        }
    }
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;

    const std::vector<ByteString>& Passwords() const { return passwords_; }
    std::size_t LineOf(std::size_t index) const { return lines_[index]; }

  private:
    // The list's whole text, in memory that is wiped as it grows and when it goes.
    SecretVector<char> ReadAll() const {
        const FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        if (!file.IsOpen()) {
            throw FileError(FileOperation::Open, path_, errno);
        }
        SecretVector<char> text;
        SecretVector<char> chunk(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(file.Get(), chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw FileError(FileOperation::Read, path_, errno);
            }
            if (got == 0) {
                return text;
            }
            text.insert(text.end(), chunk.begin(), chunk.begin() + got);
        }
    }

    void Take(std::size_t number, std::string_view candidate) {
        try {
            passwords_.push_back(PasswordBytes(candidate));
            lines_.push_back(number);
        } catch (const PasswordError& error) {
            Say("Zeile " + std::to_string(number) + " von " + Quoted(path_) +
                " wird übergangen: " + error.what());
        }
    }

    std::string path_;
    std::vector<ByteString> passwords_;
    std::vector<std::size_t> lines_; // the line each password stands on, from 1
};

// Which of `passwords` fit `start`: each decodes it to what does not look like random bytes.
// Judged on `threads` threads side by side, the calling one among them; each further one starts
// with every signal held.
std::vector<char> Fitting(const ByteString& start, const std::vector<ByteString>& passwords,
                          unsigned threads) {
    std::vector<char> fits(passwords.size(), 0);
    std::atomic<std::size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    const auto judge = [&] {
        try {
            const RandomBytesJudge judge;
            for (std::size_t i = next++; i < passwords.size(); i = next++) {
                fits[i] = judge.DecodedStartLooksLikeRandomBytes(start, passwords[i]) ? 0 : 1;
            }
        } catch (...) {
            next = passwords.size();
            const std::lock_guard lock(failing);
            failure = std::current_exception();
        }
    };
    std::vector<std::jthread> helpers;
    {
        const SignalsHeld held;
        for (unsigned t = 1; t < threads && t < passwords.size(); ++t) {
            try {
                helpers.emplace_back(judge);
            } catch (const std::system_error&) {
                break; // no more threads to be had: those started do the rest
            }
        }
    }
    judge();
    helpers.clear();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return fits;
}

// "passt zu Zeile 3." or "passt zu den Zeilen 3, 17."; "keine Zeile passt." when none does.
std::string FittingLines(const Candidates& candidates, const std::vector<char>& fits) {
    std::string numbers;
    std::size_t count = 0;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (fits[i] != 0) {
            numbers += (count++ == 0 ? "" : ", ") + std::to_string(candidates.LineOf(i));
        }
    }
    return count == 0   ? "keine Zeile passt."
           : count == 1 ? "passt zu Zeile " + numbers + "."
                        : "passt zu den Zeilen " + numbers + ".";
}

void Show(const CodedFile& file, const std::string& verdict) {
    std::cout << Quoted(file.name) << ": " << verdict << std::endl;
}

// Too short a start cannot be told from random bytes: it is judged by no password.
bool Judgeable(const CodedFile& file) {
    if (file.start.size() >= ShortestJudged) {
        return true;
    }
    Show(file, "zu kurz für ein Urteil (unter " + std::to_string(ShortestJudged) + " Bytes).");
    return false;
}

// The password was refused, which is said already.
struct Refused {};

// How many of `files` look right under the run's one password.
std::size_t CheckPassword(const CommandLine& line, const std::vector<CodedFile>& files) {
    SignalCleanup cleanup;
    RunPasswords passwords;
    if (!passwords.Obtain(line, cleanup)) {
        throw Refused{};
    }
    std::size_t right = 0;
    for (const CodedFile& file : files) {
        if (!Judgeable(file)) {
            continue;
        }
        const bool random = DecodedStartLooksLikeRandomBytes(file.start, passwords.Password());
        right += random ? 0 : 1;
        Show(file, random ? "sieht nach Zufallsbytes aus – ein falsches Passwort oder eine "
                            "Datei, die schon vorher zufällig war."
                          : "sieht nach einer echten Datei aus.");
    }
    return right;
}

// How many of `files` some line of the list fits.
std::size_t CheckCandidates(const CommandLine& line, const std::vector<CodedFile>& files) {
    const Candidates candidates(*line.candidates);
    const unsigned threads = ThreadCount(line.threads.value_or(DefaultThreads)) + 1;
    std::size_t right = 0;
    for (const CodedFile& file : files) {
        if (!Judgeable(file)) {
            continue;
        }
        const std::vector<char> fits = Fitting(file.start, candidates.Passwords(), threads);
        right += std::find(fits.begin(), fits.end(), 1) != fits.end() ? 1 : 0;
        Show(file, FittingLines(candidates, fits));
    }
    return right;
}

} // namespace

int RunCheck(const CommandLine& line) {
    std::vector<CodedFile> files;
    for (const std::string& name : line.inputs) {
        if (std::optional<CodedFile> file = ReadStart(name)) {
            files.push_back(std::move(*file));
        }
    }
    if (files.empty()) {
        return ExitFileError;
    }
    std::size_t right = 0;
    try {
        right = line.candidates ? CheckCandidates(line, files) : CheckPassword(line, files);
    } catch (const Refused&) {
        return ExitUsage;
    }
    return right == line.inputs.size() ? ExitDone : ExitFileError;
}

} // namespace kalvero
