#include "BlockFileCodec.h"

#include "BatchReader.h"
#include "BatchWriter.h"
#include "BlockBatch.h"
#include "BlockWorkers.h"
#include "ByteFile.h"
#include "FileSystem.h"
#include "OutputPlace.h"
#include "PasswordTables.h"
#include "ReplacementFile.h"
#include "RunError.h"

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    if (threads != AllHardwareThreads) {
        return threads;
    }
    // The calling thread reads, writes and reports all along: a worker on its hardware thread
    // too would take turns with it, and the run waits for the blocks it holds back. Past about
    // ten workers a run gets hardly faster (they wait on memory more than they code), while
    // each adds some 6 MB of coder and batches: ten keep a run within 64 MiB.
    constexpr unsigned mostWorkers = 10;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware >= 3 ? std::min(hardware - 1, mostWorkers) : std::max(1u, hardware);
}

std::size_t BlocksInFlight(unsigned threads) {
    // The batches, and the part of a block that a stalled input left for the next one.
    return BlockWorkers::BatchesInFlight(ThreadCount(threads)) * BlockBatch::MaxBlocks + 1;
}

struct BlockFileCodec::RunState {
    explicit RunState(FileSystem& fileSystem) : files(fileSystem) {}

    std::unique_ptr<FileSystem> ownFiles;
    FileSystem& files;
    ByteFile input;
    struct stat inputStatus {};
    ByteFile output;                              // Direct
    std::unique_ptr<ReplacementFile> replacement; // ReplaceAtEnd
    bool outputDirect = false;                    // kept after the files are closed
    RunTally tally;

    // A new output may show no more than the input does; a stream's bits say nothing.
    mode_t NewFileMode() const {
        return input.IsOpen() && S_ISREG(inputStatus.st_mode) ? inputStatus.st_mode & 0777 : 0666;
    }

    bool InputIs(const struct stat& status) const {
        return input.IsOpen() && (S_ISREG(inputStatus.st_mode) || S_ISBLK(inputStatus.st_mode)) &&
               SameFile(status, inputStatus);
    }

    bool OutputOpen() const { return output.IsOpen() || replacement != nullptr; }
    ByteFile& Output() { return replacement ? replacement->File() : output; }

    void TakeInput(ByteFile file, bool refuseNoFile) {
        CloseQuietly();
        const struct stat status = file.Status();
        if (refuseNoFile) {
            RefuseNoFile(status, file.Path());
        }
        inputStatus = status;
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

    // Closes both files; keeps the replacement only when the run is complete.
    RunOutcome Finish(const RunError& error) {
        const RunOutcome outcome = error.Outcome(); // throws the run's file error
        input.Close();
        if (replacement) {
            if (outcome == RunOutcome::Complete) {
                replacement->Commit();
            }
            replacement.reset();
        } else {
            output.Close();
        }
        return outcome;
    }

    void CloseQuietly() noexcept {
        try {
            input.Close();
        } catch (const FileError&) {
        }
        try {
            output.Close();
        } catch (const FileError&) {
        }
        replacement.reset(); // removes its temporary file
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

void BlockFileCodec::CreateOutput(const std::string& path, OutputMode mode, ExistingOutput existing,
                                  FifoReader reader, TerminalOutput terminal) {
    RunState& s = *state_;
    s.outputDirect = false; // until something is opened to be written where it is
    OutputPlace place = OutputPlace::Find(s.files, path);
    const std::optional<struct stat> found = place.Existing();
    if (found && existing == ExistingOutput::Refuse && NeedsConsent(*found)) {
        throw FileError(FileOperation::Create, path, EEXIST);
    }
    const bool sameAsInput = found && s.InputIs(*found);
    if (place.Replaceable() && (mode == OutputMode::ReplaceAtEnd || sameAsInput)) {
        s.replacement = std::make_unique<ReplacementFile>(s.files, std::move(place), path,
                                                          s.NewFileMode(), existing);
        return;
    }
    // A device or a FIFO: written where it is. O_NOCTTY: a terminal must not become the
    // process's controlling one.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY;
    if (!found && existing == ExistingOutput::Refuse) {
        flags |= O_EXCL;
    }
    // Without a reader, a FIFO opened so fails at once (ENXIO) instead of waiting.
    const bool noWait = reader == FifoReader::MustBeThere;
    if (noWait) {
        flags |= O_NONBLOCK;
    }
    const int descriptor = s.files.OpenAt(place.Folder(), place.Name(), flags, s.NewFileMode());
    if (descriptor < 0) {
        if (noWait && errno == ENXIO && found && S_ISFIFO(found->st_mode)) {
            throw FileError(FileOperation::NoReader, path, 0);
        }
        throw FileError(FileOperation::Create, path, errno);
    }
    ByteFile output(s.files, descriptor, path);
    if (noWait) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK); // writes wait
    }
    if (terminal == TerminalOutput::Refuse && ::isatty(descriptor) == 1) {
        throw FileError(FileOperation::ToTerminal, path, 0);
    }
    s.output = std::move(output);
    s.outputDirect = true;
}

void BlockFileCodec::AdoptOutput(int descriptor, const std::string& name) {
    RunState& s = *state_;
    s.outputDirect = false;
    ByteFile output(s.files, descriptor, name);
    if (s.InputIs(output.Status())) {
        throw FileError(FileOperation::SameAsInput, name, 0);
    }
    s.output = std::move(output);
    s.outputDirect = true;
}

RunOutcome BlockFileCodec::RunBlocks(Direction direction, const ByteString& password,
                                     CodecObserver& observer, unsigned threads) {
    RunState& s = *state_;
    if (!s.input.IsOpen() || !s.OutputOpen()) {
        throw std::logic_error("RunBlocks needs an open input and output");
    }
    try {
        const ByteString runPassword = password.empty() ? DefaultPassword() : password;
        RunError error;
        BatchReader reader(s.input, error);
        const unsigned threadCount = ThreadCount(threads);
        BlockWorkers workers(threadCount, direction,
                             std::make_shared<const PasswordTables>(
                                 runPassword, BlockLengths(s.tally.fileSize), threadCount));
        BatchWriter writer(s.Output(), s.replacement != nullptr, observer, direction,
                           runPassword.size(), s.tally, error, [&s] { s.CheckInputUnchanged(); });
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
    return state_->outputDirect;
}

void BlockFileCodec::CloseFiles() {
    state_->CloseQuietly();
}

std::int64_t BlockFileCodec::FileSize() const {
    return state_->tally.fileSize;
}

std::optional<TemporaryName> BlockFileCodec::TemporaryOutput() const {
    if (!state_->replacement) {
        return std::nullopt;
    }
    return state_->replacement->Temporary();
}

const ByteString& BlockFileCodec::SourceText() const {
    return state_->tally.sourceText;
}

const ByteString& BlockFileCodec::CodedText() const {
    return state_->tally.codedText;
}

int ProgressPercent(std::int64_t runningTotal, std::int64_t fileSize) {
    if (fileSize < 0) {
        return 0;
    }
    if (runningTotal >= fileSize) {
        return 100;
    }
    if (runningTotal <= 0) {
        return 0;
    }
    // Two decimal digits of total ÷ size by long division; no intermediate exceeds 2 × size.
    const auto size = static_cast<std::uint64_t>(fileSize);
    auto remainder = static_cast<std::uint64_t>(runningTotal);
    const auto nextDigit = [&]() {
        std::uint64_t scaled = 0;
        int digit = 0;
        for (int i = 0; i < 10; ++i) {
            scaled += remainder;
            if (scaled >= size) {
                scaled -= size;
                ++digit;
            }
        }
        remainder = scaled;
        return digit;
    };
    const int tens = nextDigit();
    return 10 * tens + nextDigit();
}

} // namespace kalvero
