#include "BlockFileCodec.h"

#include "AddressSpaceLimit.h"
#include "BatchReader.h"
#include "BatchWriter.h"
#include "BlockBatch.h"
#include "BlockReports.h"
#include "BlockWorkers.h"
#include "ByteFile.h"
#include "FileSystem.h"
#include "Output.h"
#include "PasswordTables.h"
#include "RunError.h"
#include "SameFile.h"
#include "SecretMemory.h"
#include "UsableCpus.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kalvero {

namespace {

// A device may never end (/dev/zero) or be a whole disk, and a socket is no file: neither is an
// input to code by name. A pipe by name (a FIFO) is read like standard input.
bool IsNoFileToRead(const struct stat& status) {
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISSOCK(status.st_mode);
}

void RefuseNoFile(const struct stat& status, const std::string& path) {
    if (IsNoFileToRead(status)) {
        throw FileError(FileOperation::Open, path, S_ISSOCK(status.st_mode) ? EINVAL : ENODEV);
    }
}

// Files of /proc, /sys and their kind are made as they are read: their size says 0 or a page,
// whatever they hold.
bool TellsNoSize(int descriptor) {
    struct statfs system {};
    if (::fstatfs(descriptor, &system) != 0) {
        return false;
    }
    switch (system.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

unsigned ThreadCount(unsigned threads) {
    if (threads != DefaultThreads) {
        return threads;
    }
    // The calling thread reads, writes and reports all along: a worker on its processor too
    // would take turns with it, and the run waits for the blocks it holds back. Past about ten
    // workers a run gets hardly faster (they wait on memory more than they code), while each
    // adds some 6 MB of coder and batches: ten keep a run within 64 MiB. The processors counted
    // are those this process may use (taskset, a container's quota), not the machine's.
    constexpr unsigned mostWorkers = 10;
    const unsigned usable = UsableCpuCount();
    return usable >= 3 ? std::min(usable - 1, mostWorkers) : usable;
}

unsigned ThreadsThatFit(unsigned threads) {
    return ThreadsWithinAddressLimit(ThreadCount(threads));
}

struct BlockFileCodec::RunState {
    explicit RunState(FileSystem& fileSystem) : files(fileSystem) {}

    std::unique_ptr<FileSystem> ownFiles;
    FileSystem& files;
    ByteFile input;
    struct stat inputStatus {};
    bool inputByName = false;     // else a descriptor taken over
    std::optional<Output> output; // the last one opened, kept once closed
    RunTally tally;

    // A new output may show no more than the input does; a stream's bits say nothing.
    mode_t NewFileMode() const {
        return input.IsOpen() && S_ISREG(inputStatus.st_mode) ? inputStatus.st_mode & 0777 : 0666;
    }

    // The input, when it is a file that an output could be too.
    std::optional<struct stat> InputFile() const {
        if (input.IsOpen() && (S_ISREG(inputStatus.st_mode) || S_ISBLK(inputStatus.st_mode))) {
            return inputStatus;
        }
        return std::nullopt;
    }

    bool OutputOpen() const { return output && output->IsOpen(); }

    // By name, a device or a socket is refused; any stream is taken over as a descriptor.
    void TakeInput(ByteFile file, bool byName) {
        CloseQuietly();
        const struct stat status = file.Status();
        if (byName) {
            RefuseNoFile(status, file.Path());
        }
        inputStatus = status;
        inputByName = byName;
        // A file that tells no true size is read as a stream, like a pipe.
        const bool sized = S_ISREG(inputStatus.st_mode) && inputStatus.st_size > 0 &&
                           !TellsNoSize(file.Descriptor());
        tally.fileSize = sized ? static_cast<std::int64_t>(inputStatus.st_size) : -1;
        tally.runningTotal = 0;
        input = std::move(file);
    }

    // A regular input must still be the file it was at its opening, read whole: otherwise the
    // output codes a mixture of its old and new content.
    void CheckInputUnchanged() {
        if (tally.fileSize < 0) {
            return; // a pipe or terminal: nothing to compare with
        }
        const struct stat now = input.Status();
        if (tally.runningTotal != tally.fileSize || now.st_size != inputStatus.st_size ||
            !SameTime(now.st_mtim, inputStatus.st_mtim) ||
            !SameTime(now.st_ctim, inputStatus.st_ctim)) {
            throw FileError(FileOperation::Changed, input.Path(), 0);
        }
    }

    // Just before a new output takes its name, which may be the input's own: the input's name
    // must still lead to the file that was read, unchanged. A line appended, or a newer version
    // saved over the name, while the output was flushed would be lost otherwise. An input taken
    // over as a descriptor is looked up by the name the output takes, when that is its own.
    void CheckInputStillThere() {
        if (tally.fileSize < 0) {
            return;
        }
        struct stat now {};
        int found = 0;
        if (inputByName) {
            found = files.Status(input.Path(), now);
        } else if (output->Replaces(inputStatus)) {
            found = output->StatusAtName(now);
        } else {
            return;
        }
        if (found != 0 || !SameFile(now, inputStatus) || now.st_size != inputStatus.st_size ||
            !SameTime(now.st_mtim, inputStatus.st_mtim) ||
            !SameTime(now.st_ctim, inputStatus.st_ctim)) {
            throw FileError(FileOperation::Changed, input.Path(), 0);
        }
    }

    // Closes both files; keeps the replacement only when the run is complete.
    RunOutcome Finish(const RunError& error) {
        const RunOutcome outcome = error.Outcome(); // throws the run's file error
        input.Close();
        // An output written directly keeps what was written all the same.
        if (outcome == RunOutcome::Complete || output->WrittenDirectly()) {
            output->Keep([this] { CheckInputStillThere(); });
        } else {
            output->Discard();
        }
        return outcome;
    }

    void CloseQuietly() noexcept {
        try {
            input.Close();
        } catch (const FileError&) {
        }
        if (output) {
            output->Discard(); // removes a new file not kept
        }
    }
};

BlockFileCodec::BlockFileCodec() {
    auto files = std::make_unique<PosixFileSystem>();
    state_ = std::make_unique<RunState>(*files);
    state_->ownFiles = std::move(files);
}

BlockFileCodec::BlockFileCodec(FileSystem& files) : state_(std::make_unique<RunState>(files)) {}

BlockFileCodec::~BlockFileCodec() {
    state_->CloseQuietly();
}

void BlockFileCodec::OpenInput(const std::string& path) {
    RunState& s = *state_;
    // Refused before it is opened, since opening some devices has effects of its own; and
    // again once open, in case the name was given to another file meanwhile.
    struct stat named {};
    if (s.files.Status(path, named) == 0) {
        RefuseNoFile(named, path);
    }
    s.TakeInput(ByteFile::OpenForReading(s.files, path), true);
}

void BlockFileCodec::AdoptInput(int descriptor, const std::string& name) {
    state_->TakeInput(ByteFile(state_->files, descriptor, name), false); // any stream
}

void BlockFileCodec::CreateOutput(const std::string& path, const OutputRules& rules) {
    RunState& s = *state_;
    s.output.reset(); // a failure must not answer for the last output
    s.output = Output::Open(s.files, path, rules, s.NewFileMode());
}

void BlockFileCodec::CreateOutputAt(int folder, const std::string& name, const std::string& path,
                                    const OutputRules& rules) {
    RunState& s = *state_;
    s.output.reset(); // a failure must not answer for the last output
    s.output = Output::OpenAt(s.files, folder, name, path, rules, s.NewFileMode());
}

void BlockFileCodec::AdoptOutput(int descriptor, const std::string& name) {
    RunState& s = *state_;
    s.output.reset();
    s.output = Output::Adopt(ByteFile(s.files, descriptor, name), s.InputFile());
}

RunOutcome BlockFileCodec::RunBlocks(Direction direction, std::span<const std::uint8_t> password,
                                     CodecObserver& observer, unsigned threads) {
    return Run(direction, password, std::nullopt, observer, threads);
}

RunOutcome BlockFileCodec::ChangePassword(std::span<const std::uint8_t> oldPassword,
                                          std::span<const std::uint8_t> newPassword,
                                          CodecObserver& observer, unsigned threads) {
    return Run(Direction::Decode, oldPassword, newPassword, observer, threads);
}

RunOutcome BlockFileCodec::Run(Direction direction, std::span<const std::uint8_t> password,
                               std::optional<std::span<const std::uint8_t>> newPassword,
                               CodecObserver& observer, unsigned threads) {
    RunState& s = *state_;
    if (!s.input.IsOpen() || !s.OutputOpen()) {
        throw std::logic_error("RunBlocks needs an open input and output");
    }
    try {
        // No copy of a password of the caller's: the locked set-up below takes the only one.
        const ByteString defaultPassword = DefaultPassword();
        const auto orDefault = [&defaultPassword](std::span<const std::uint8_t> given) {
            return given.empty() ? std::span<const std::uint8_t>(defaultPassword) : given;
        };
        const std::span<const std::uint8_t> runPassword = orDefault(password);
        const std::span<const std::uint8_t> runNewPassword =
            newPassword ? orDefault(*newPassword) : std::span<const std::uint8_t>();
        RunError error;
        BatchReader reader(s.input, error);
        const unsigned threadCount = ThreadsThatFit(threads);
        const std::vector<std::size_t> lengths = BlockLengths(s.tally.fileSize);
        BlockWorkers workers(
            threadCount, direction,
            std::make_shared<const PasswordTables>(runPassword, lengths, threadCount),
            !newPassword
                ? nullptr
                : std::make_shared<const PasswordTables>(runNewPassword, lengths, threadCount));
        // A change of password reports the colours of its last step, the encoding.
        BlockReports reports(observer, !newPassword ? direction : Direction::Encode,
                             (!newPassword ? runPassword : runNewPassword).size(), s.tally);
        BatchWriter writer(*s.output, reports, error, [&s] { s.CheckInputUnchanged(); });
        while (!writer.Done()) {
            while (workers.HasRoom() && reader.MayRead(workers.Idle())) {
                BlockBatch& batch = workers.Vacant();
                reader.Read(batch);
                workers.Code(batch);
            }
            writer.Write(workers.Oldest());
            workers.Release();
        }
        return s.Finish(error);
    } catch (...) {
        s.CloseQuietly();
        throw;
    }
}

bool BlockFileCodec::OutputWrittenDirectly() const {
    return state_->output && state_->output->WrittenDirectly();
}

std::optional<FileId> BlockFileCodec::NewOutputFile() {
    RunState& s = *state_;
    if (!s.output || s.output->WrittenDirectly() || !s.output->IsOpen()) {
        return std::nullopt;
    }
    return IdOf(s.output->File().Status());
}

void BlockFileCodec::CloseFiles() {
    state_->CloseQuietly();
}

std::int64_t BlockFileCodec::FileSize() const {
    return state_->tally.fileSize;
}

unsigned BlockFileCodec::UsefulThreads(unsigned threads) const {
    const unsigned count = ThreadCount(threads);
    const std::int64_t size = FileSize();
    if (size < 0) {
        return count;
    }
    const auto blocks = static_cast<std::uint64_t>(size) / BlockSize + 1;
    return static_cast<unsigned>(std::min<std::uint64_t>(count, blocks));
}

} // namespace kalvero
