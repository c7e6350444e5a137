// A run holds the password and plain text in memory: a fatal signal writes no core file of it,
// and another process of the same user cannot read it.
#include "CliProcess.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kalvero {
namespace {

using testing::CliOutcome;
using testing::CliProcess;
using testing::CliSetup;
using testing::ScratchFolder;

std::vector<std::string> CoreFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("core")) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// Starts `words` in `folder` with core files allowed, through setpriv as nobody when `asNobody`.
pid_t Start(std::vector<std::string> words, bool asNobody, const std::string& folder) {
    if (asNobody) {
        words.insert(words.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                     "--clear-groups", "--"});
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &unlimited);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A run that has read its password (a line of `password`'s UTF-8) and part of its input, and
// waits for the rest on a FIFO held open by the test.
class WaitingRun {
  public:
    WaitingRun(const ScratchFolder& folder, bool asNobody,
               const std::string& password = "geheim-im-speicher",
               const std::vector<std::string>& options = {}) {
        testing::WriteBytes(folder.File("pw"), ToByteString(password + "\n"));
        const std::string fifo = folder.File("input");
        if (::mkfifo(fifo.c_str(), 0666) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        CliSetup setup;
        setup.stdinPath = fifo;
        setup.asNobody = asNobody;
        setup.workingFolder = folder.Path().string();
        setup.limits = {{RLIMIT_CORE, RLIM_INFINITY}};
        std::vector<std::string> arguments = {"encode", "-q", "--password-file", folder.File("pw")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-", folder.File("out")});
        run_.emplace(arguments, setup);
        writer_ = ::open(fifo.c_str(), O_WRONLY);
        // A write of more than the pipe holds returns only once the run has taken most of it:
        // by then it has its password and is coding.
        const ByteString text = testing::PatternBytes(1 << 20);
        std::size_t written = 0;
        while (writer_ >= 0 && written < text.size()) {
            const ssize_t n = ::write(writer_, text.data() + written, text.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    ~WaitingRun() {
        if (writer_ >= 0) {
            ::close(writer_);
        }
    }
    WaitingRun(const WaitingRun&) = delete;
    WaitingRun& operator=(const WaitingRun&) = delete;

    CliProcess& Run() { return *run_; }

  private:
    std::optional<CliProcess> run_;
    int writer_ = -1;
};

bool SystemWritesCores(const ScratchFolder& folder) {
    const pid_t sleeper = Start({"/bin/sleep", "10"}, false, folder.Path().string());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(sleeper, SIGQUIT);
    const int status = WaitFor(sleeper);
    for (const std::string& core : CoreFiles(folder.Path())) {
        std::filesystem::remove(folder.Path() / core);
    }
    return WIFSIGNALED(status) && WCOREDUMP(status);
}

TEST(PrivateMemory, AFatalSignalWritesNoCoreFile) {
    for (const int signal : {SIGSEGV, SIGABRT, SIGQUIT}) {
        ScratchFolder folder;
        ::chmod(folder.Path().c_str(), 0777);
        if (!SystemWritesCores(folder)) {
            GTEST_SKIP() << "this system writes no core file for a process allowed one "
                            "(core_pattern or a container's limits)";
        }
        WaitingRun waiting(folder, false);
        waiting.Run().Signal(signal);
        const CliOutcome outcome = waiting.Run().Wait();
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer takes SEGV and ABRT itself and ends the run with its report.
        EXPECT_TRUE(outcome.signal == signal || outcome.exitCode > 0) << strsignal(signal);
#else
        EXPECT_EQ(outcome.signal, signal) << strsignal(signal) << ": " << outcome.err;
#endif
        EXPECT_FALSE(outcome.coreDumped) << strsignal(signal);
        EXPECT_EQ(CoreFiles(folder.Path()), std::vector<std::string>{}) << strsignal(signal);
    }
}

// As root every process may read every other's memory: the reader and the run are both user
// nobody then, as two programs of one ordinary user are.
TEST(PrivateMemory, AnotherProcessOfTheSameUserCannotReadIt) {
    const bool asNobody = testing::IsRoot();
    if (asNobody) {
        if (const std::optional<std::string> why = testing::WhyNobodyCannotRun()) {
            GTEST_SKIP() << *why;
        }
    }
    ScratchFolder folder;
    ::chmod(folder.Path().c_str(), 0777);
    const auto readable = [&](pid_t pid, const char* part, const char* how) {
        const std::string path = "/proc/" + std::to_string(pid) + "/" + part;
        const int status = WaitFor(
            Start({"/bin/sh", "-c", "exec 2>/dev/null; " + std::string(how) + " \"$0\"", path},
                  asNobody, folder.Path().string()));
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const char* const openIt = "exec 3<";
    const char* const readIt = "cat >/dev/null";

    // The same reader sees an ordinary process of that user, so a refusal below is the run's.
    const pid_t plain = Start({"/bin/sleep", "30"}, asNobody, folder.Path().string());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool plainReadable = readable(plain, "environ", readIt) && readable(plain, "mem", openIt);
    ::kill(plain, SIGKILL);
    WaitFor(plain);
    ASSERT_TRUE(plainReadable) << "a process of the same user was not readable at all here";

    {
        WaitingRun waiting(folder, asNobody);
        const pid_t pid = waiting.Run().Pid();
        EXPECT_FALSE(readable(pid, "mem", openIt)) << "kalvero-cli";
        EXPECT_FALSE(readable(pid, "environ", readIt)) << "kalvero-cli";
        waiting.Run().Signal(SIGKILL);
        waiting.Run().Wait();
    }
#ifdef KALVERO_WINDOW_PATH
    // The window, waiting for its user, holds the typed password the same way.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t window =
        Start({"/usr/bin/env", "HOME=" + folder.Path().string(), KALVERO_WINDOW_PATH}, asNobody,
              folder.Path().string());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(readable(window, "mem", openIt)) << "kalvero";
    EXPECT_FALSE(readable(window, "environ", readIt)) << "kalvero";
    ::kill(window, SIGKILL);
    WaitFor(window);
#endif
}

// A mapping of a process's memory, as /proc/PID/smaps shows it.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string name;
    bool readable = false;
    bool locked = false; // never swapped (mlock)
};

std::vector<Mapping> MappingsOf(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::vector<Mapping> mappings;
    std::string line;
    while (std::getline(smaps, line)) {
        if (line.starts_with("VmFlags:")) {
            if (!mappings.empty()) {
                std::istringstream flags(line.substr(8));
                std::string flag;
                while (flags >> flag) {
                    mappings.back().locked = mappings.back().locked || flag == "lo";
                }
            }
            continue;
        }
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash == std::string::npos || space == std::string::npos || dash > space ||
            line.find_first_not_of("0123456789abcdef") != dash) {
            continue; // a field of the mapping above
        }
        Mapping mapping;
        mapping.start = std::stoull(line.substr(0, dash), nullptr, 16);
        mapping.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
        mapping.readable = line[space + 1] == 'r';
        std::istringstream rest(line.substr(space + 1));
        std::string perms, offset, device, inode;
        rest >> perms >> offset >> device >> inode;
        std::getline(rest >> std::ws, mapping.name);
        mappings.push_back(mapping);
    }
    return mappings;
}

// Addresses of a process whose copies are not counted: memory that is the toolkit's own.
struct PassedOver {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The copies of `marks` in `bytes`, which lie at `address` in the process, that start before
// `startsBefore` and outside `passedOver`.
int CopiesIn(std::string_view bytes, std::uintptr_t address, std::size_t startsBefore,
             const std::vector<std::string>& marks, const PassedOver& passedOver) {
    int copies = 0;
    for (const std::string& mark : marks) {
        for (std::size_t at = bytes.find(mark); at < startsBefore; at = bytes.find(mark, at + 1)) {
            const std::uintptr_t where = address + at;
            copies += where >= passedOver.start && where < passedOver.end ? 0 : 1;
        }
    }
    return copies;
}

// The mappings of `pid` that may be swapped out and hold one of `marks`: their names, with the
// number of copies in each. Pages the kernel will not show ([vvar]) are passed over, and so are
// reservations of terabytes (a sanitizer's shadow), which hold no data of the program's.
std::vector<std::string> UnlockedCopies(pid_t pid, const std::vector<std::string>& marks,
                                        const PassedOver& passedOver = {}) {
    constexpr std::uintptr_t largest = std::uintptr_t{1} << 32;
    constexpr std::size_t piece = 1 << 20;
    std::size_t longestMark = 0;
    for (const std::string& mark : marks) {
        longestMark = std::max(longestMark, mark.size());
    }
    const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (memory < 0) {
        ADD_FAILURE() << "cannot open the run's memory: " << std::strerror(errno);
        return {};
    }
    std::vector<std::string> found;
    std::string bytes(piece + longestMark, '\0');
    for (const Mapping& mapping : MappingsOf(pid)) {
        if (mapping.locked || !mapping.readable || mapping.end - mapping.start > largest) {
            continue;
        }
        int copies = 0;
        // Piece by piece, each read a mark's length further, so that a copy that runs into the
        // next piece is seen; it is counted in the piece it starts in.
        for (std::uintptr_t at = mapping.start; at < mapping.end; at += piece) {
            const std::size_t wanted = std::min<std::uintptr_t>(mapping.end - at, bytes.size());
            const ssize_t n = ::pread(memory, bytes.data(), wanted, static_cast<off_t>(at));
            if (n <= 0) {
                break;
            }
            copies += CopiesIn(std::string_view(bytes.data(), static_cast<std::size_t>(n)), at,
                               piece, marks, passedOver);
        }
        if (copies > 0) {
            std::ostringstream where;
            where << std::hex << mapping.start << "-" << mapping.end << " "
                  << (mapping.name.empty() ? "(anonymous)" : mapping.name) << ": " << std::dec
                  << copies;
            found.push_back(where.str());
        }
    }
    ::close(memory);
    return found;
}

// Passwords of 8 to 75 characters, with the Windows-1252 bytes the cipher takes.
struct PasswordCase {
    std::string password;
    std::string windows1252;
};

std::vector<PasswordCase> PasswordCases() {
    return {
        {"Kw8#pLm2", "Kw8#pLm2"},
        {"fünfzehnZeichen", "f\xFCnfzehnZeichen"},
        {"sechzehn-Zeichen", "sechzehn-Zeichen"},
        {"zwanzig-Zeichen-lang", "zwanzig-Zeichen-lang"},
        {"ein viel längeres Passwort, das über mehrere Zeilen eines Speichers reicht €",
         "ein viel l\xE4ngeres Passwort, das \xFC"
         "ber mehrere Zeilen eines Speichers reicht \x80"},
    };
}

// While a run codes, no page that may be swapped out holds its password, in the file's UTF-8
// or in the Windows-1252 bytes the cipher takes: every copy is locked, or gone once used.
// Short and long passwords, on one thread and on several.
TEST(PrivateMemory, NoUnlockedPageOfARunHoldsItsPassword) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's mlock locks nothing";
#endif
    if (!testing::IsRoot()) {
        GTEST_SKIP() << "the run keeps its memory from its own user; only root may look into it";
    }
    for (const PasswordCase& c : PasswordCases()) {
        for (const char* threads : {"1", "4"}) {
            const std::string name = "\"" + c.password + "\" on " + threads + " threads";
            ScratchFolder folder;
            WaitingRun waiting(folder, false, c.password, {"--threads", threads});
            std::vector<std::string> marks = {c.password};
            if (c.windows1252 != c.password) {
                marks.push_back(c.windows1252);
            }
            const std::vector<std::string> found = UnlockedCopies(waiting.Run().Pid(), marks);
            std::string where;
            for (const std::string& place : found) {
                where += "\n  " + place;
            }
            EXPECT_TRUE(found.empty()) << name << " is in unlocked memory at" << where;
            waiting.Run().Signal(SIGKILL);
            waiting.Run().Wait();
        }
    }
}

#ifdef KALVERO_HELD_WINDOW_PATH
// The window in a process of its own, held at its stop question in the middle of a run (see
// HeldWindowRun.cpp): `how` is field, drop or action.
class HeldWindow {
  public:
    HeldWindow(const ScratchFolder& folder, const std::string& how, const std::string& direction,
               const std::string& output, const std::vector<std::string>& inputs,
               const std::string& password)
        : errors_(folder.File("window-errors")) {
        std::vector<std::string> words = {KALVERO_HELD_WINDOW_PATH, how, direction, output};
        words.insert(words.end(), inputs.begin(), inputs.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        // Made before fork: the child calls only what is safe after it.
        std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen",
                                                "HOME=" + folder.Path().string()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text = *variable;
            if (!text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("HOME=")) {
                environment.emplace_back(text);
            }
        }
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        // Both ways through one socket, whose sends raise no SIGPIPE once the window has ended.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const int errors = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(ends[1], STDIN_FILENO);
            ::dup2(ends[1], STDOUT_FILENO);
            ::dup2(errors, STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        window_ = ends[0];
        Send(password + "\n");
        held_ = ReadHeld();
    }
    ~HeldWindow() {
        Release();
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            WaitFor(pid_);
        }
    }
    HeldWindow(const HeldWindow&) = delete;
    HeldWindow& operator=(const HeldWindow&) = delete;

    pid_t Pid() const { return pid_; }
    // Where the field's own text lies, once the run is held; none when it never was.
    const std::optional<PassedOver>& FieldText() const { return held_; }
    // Lets the run go on to its stop; the window's exit status, or -1.
    int Release() {
        if (window_ >= 0) {
            Send("\n");
            ::close(window_);
            window_ = -1;
        }
        if (reaped_) {
            return -1;
        }
        const int status = WaitFor(pid_);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Errors() const {
        std::ifstream file(errors_);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

  private:
    // The "held ADDRESS BYTES" line; none when the window ended or wrote something else.
    std::optional<PassedOver> ReadHeld() const {
        std::string line;
        char c = 0;
        while (::read(window_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        std::istringstream words(line);
        std::string word;
        std::uintptr_t start = 0;
        std::size_t size = 0;
        if (!(words >> word >> std::hex >> start >> std::dec >> size) || word != "held") {
            return std::nullopt;
        }
        return PassedOver{start, start + size};
    }

    void Send(const std::string& text) const {
        if (::send(window_, text.data(), text.size(), MSG_NOSIGNAL) < 0) {
            // the window has ended; Release says how
        }
    }

    std::string errors_;
    pid_t pid_ = -1;
    int window_ = -1;
    bool reaped_ = false;
    std::optional<PassedOver> held_;
};

// A password's UTF-16 (little endian, characters of the basic plane), as the toolkit holds it.
std::string Utf16Of(const std::string& utf8) {
    std::string utf16;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
        for (std::size_t i = 1; i < length; ++i) {
            value = (value << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
        }
        utf16 += static_cast<char>(value & 0xFF);
        utf16 += static_cast<char>(value >> 8);
        at += length;
    }
    return utf16;
}

void MakeSparseFile(const std::string& path, off_t size) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0) << path;
    ASSERT_EQ(::ftruncate(file, size), 0) << path;
    ::close(file);
}
#endif

// While the window codes, no page of it that may be swapped out holds the typed password: not
// its Windows-1252 bytes, not the UTF-8 the form converts from, and in UTF-16 none but the
// field's own text, which is the toolkit's (its buffer is allocated and freed inside Qt and
// cannot be put into locked pages). One file through the dialogs both ways, files dropped,
// and a file manager's action, which asks the password in a dialog of its own.
TEST(PrivateMemory, NoUnlockedPageOfAWindowRunHoldsItsPassword) {
#ifndef KALVERO_HELD_WINDOW_PATH
    GTEST_SKIP() << "built without the window";
#else
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's mlock locks nothing";
#endif
    if (!testing::IsRoot()) {
        GTEST_SKIP() << "the window keeps its memory from its own user; only root may look in";
    }
    struct Run {
        std::string how;
        std::string direction;
        bool several;
    };
    const Run runs[] = {
        {"field", "encode", false},
        {"field", "decode", false},
        {"drop", "encode", true},
        {"action", "encode", false},
    };
    for (const PasswordCase& c : PasswordCases()) {
        for (const Run& run : runs) {
            const std::string name = "\"" + c.password + "\", " + run.how + " " + run.direction;
            ScratchFolder folder;
            // Large enough that the run is still coding when it is held at its first blocks.
            constexpr off_t large = off_t{256} << 20;
            std::vector<std::string> inputs;
            std::string output = folder.File("out");
            if (run.several) {
                // The large file first, as the names sort.
                std::filesystem::create_directories(folder.Path() / "tree" / "inner");
                MakeSparseFile(folder.File("tree/a"), large);
                MakeSparseFile(folder.File("tree/inner/z"), 5000);
                std::filesystem::create_directory(output);
                inputs = {folder.File("tree")};
            } else {
                MakeSparseFile(folder.File("in"), large);
                inputs = {folder.File("in")};
            }
            HeldWindow window(folder, run.how, run.direction, output, inputs, c.password);
            ASSERT_TRUE(window.FieldText().has_value()) << name << ": the window was never held\n"
                                                        << window.Errors();
            const std::string utf16 = Utf16Of(c.password);
            std::vector<std::string> marks = {c.password, utf16};
            if (c.windows1252 != c.password) {
                marks.push_back(c.windows1252);
            }
            const std::vector<std::string> found =
                UnlockedCopies(window.Pid(), marks, *window.FieldText());
            std::string where;
            for (const std::string& place : found) {
                where += "\n  " + place;
            }
            EXPECT_TRUE(found.empty()) << name << " is in unlocked memory at" << where;
            // The look sees the toolkit's copy it passes over.
            EXPECT_FALSE(UnlockedCopies(window.Pid(), {utf16}).empty()) << name;
            EXPECT_EQ(window.Release(), 0) << name << "\n" << window.Errors();
        }
    }
#endif
}

// The look itself: a copy of the password in this process's own unlocked heap is seen.
TEST(PrivateMemory, TheLookSeesACopyInUnlockedMemory) {
    const std::string mark = std::string("Merkwort-") + std::to_string(::getpid());
    const auto* copy = new std::string(mark + " und mehr, damit es auf dem Heap liegt");
    EXPECT_FALSE(UnlockedCopies(::getpid(), {mark}).empty());
    delete copy;
}

} // namespace
} // namespace kalvero
