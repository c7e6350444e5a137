#include "BlockFileCodec.h"

#include "BlockBatch.h"
#include "BlockWorkers.h"
#include "ByteFile.h"
#include "FileSystem.h"
#include "ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace kalvero {

namespace {

// The file a symbolic link leads to, so that replacing it keeps the link; the path itself when
// it cannot be resolved.
std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::size_t DigitCount(std::int64_t number) {
    std::size_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

// A batch ends before the next block number that is a multiple of BlockBatch::MaxBlocks.
std::size_t BlocksToBatchEnd(std::int64_t number) {
    const auto span = static_cast<std::int64_t>(BlockBatch::MaxBlocks);
    return static_cast<std::size_t>(span - number % span);
}

// Enough batches that the workers have blocks to code while the calling thread writes one
// batch and reads the next; with one thread, coding and writing take turns.
std::size_t BatchesInFlight(unsigned threads) {
    return threads == 1 ? 1 : std::min<std::size_t>(2 + threads / 5, 16);
}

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

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

unsigned ThreadCount(unsigned threads) {
    if (threads != AllHardwareThreads) {
        return threads;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t BlocksInFlight(unsigned threads) {
    // The batches, and the part of a block that a stalled input left for the next one.
    return BatchesInFlight(ThreadCount(threads)) * BlockBatch::MaxBlocks + 1;
}

struct BlockFileCodec::RunState {
    explicit RunState(FileSystem& fileSystem) : files(fileSystem) {}

    std::unique_ptr<FileSystem> ownFiles;
    FileSystem& files;
    ByteFile input;
    struct stat inputStatus {};
    ByteFile output;                              // Direct
    std::unique_ptr<ReplacementFile> replacement; // ReplaceAtEnd
    std::int64_t fileSize = 0;
    std::int64_t runningTotal = 0;
    ByteString sourceText;
    ByteString codedText;

    bool OutputOpen() const { return output.IsOpen() || replacement != nullptr; }
    ByteFile& Output() { return replacement ? replacement->File() : output; }

    void TakeInput(ByteFile file, bool refuseNoFile) {
        CloseQuietly();
        const struct stat status = file.Status();
        if (refuseNoFile) {
            RefuseNoFile(status, file.Path());
        }
        inputStatus = status;
        fileSize =
            S_ISREG(inputStatus.st_mode) ? static_cast<std::int64_t>(inputStatus.st_size) : -1;
        runningTotal = 0;
        input = std::move(file);
    }

    // A regular input must still be the file it was at its opening, read whole: otherwise the
    // output codes a mixture of its old and new content.
    void CheckInputUnchanged() {
        if (fileSize < 0) {
            return; // a pipe or terminal: nothing to compare with
        }
        const struct stat now = input.Status();
        if (runningTotal != fileSize || now.st_size != inputStatus.st_size ||
            !SameTime(now.st_mtim, inputStatus.st_mtim) ||
            !SameTime(now.st_ctim, inputStatus.st_ctim)) {
            throw FileError(FileOperation::Changed, input.Path(), 0);
        }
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

void BlockFileCodec::CreateOutput(const std::string& path, OutputMode mode) {
    RunState& s = *state_;
    struct stat existing {};
    const bool exists = s.files.Status(path, existing) == 0;
    const bool regular = exists && S_ISREG(existing.st_mode);
    const bool sameAsInput = regular && s.input.IsOpen() && S_ISREG(s.inputStatus.st_mode) &&
                             existing.st_dev == s.inputStatus.st_dev &&
                             existing.st_ino == s.inputStatus.st_ino;
    const bool replace = exists ? regular && (mode == OutputMode::ReplaceAtEnd || sameAsInput)
                                : mode == OutputMode::ReplaceAtEnd;
    if (replace) {
        const std::optional<mode_t> keptMode =
            exists ? std::optional<mode_t>(existing.st_mode) : std::nullopt;
        s.replacement = std::make_unique<ReplacementFile>(
            s.files, exists ? ResolvedPath(path) : path, path, keptMode);
    } else {
        s.output = ByteFile::CreateOrEmpty(s.files, path);
    }
}

void BlockFileCodec::AdoptOutput(int descriptor, const std::string& name) {
    state_->output = ByteFile(state_->files, descriptor, name);
}

RunOutcome BlockFileCodec::RunBlocks(Direction direction, const ByteString& password,
                                     CodecObserver& observer, unsigned threads) {
    RunState& s = *state_;
    if (!s.input.IsOpen() || !s.OutputOpen()) {
        throw std::logic_error("RunBlocks needs an open input and output");
    }
    try {
        const ByteString runPassword = password.empty() ? DefaultPassword() : password;
        const unsigned threadCount = ThreadCount(threads);
        std::vector<BlockBatch> batches(BatchesInFlight(threadCount));
        BlockWorkers workers(threadCount, direction, runPassword); // stops before batches go

        // The reports of block i of a batch up to ShowBlock; the block's texts become the last
        // block's.
        const auto report = [&](BlockBatch& batch, std::size_t i) {
            const std::size_t n = batch.Text(i).size();
            s.runningTotal += static_cast<std::int64_t>(n);
            observer.ShowProgress(ProgressPercent(s.runningTotal, s.fileSize));
            const std::int64_t number = batch.FirstNumber() + static_cast<std::int64_t>(i);
            for (const Colour& colour :
                 BlockColours(direction, runPassword.size() + DigitCount(number), n)) {
                observer.ShowForeColor(colour);
            }
            const bool encode = direction == Direction::Encode;
            std::swap(encode ? s.sourceText : s.codedText, batch.Text(i));
            std::swap(encode ? s.codedText : s.sourceText, batch.Result(i));
            observer.ShowBlock(s.sourceText, s.codedText);
        };

        bool complete = true;
        std::size_t batchesRead = 0;
        std::size_t batchesDone = 0;
        std::int64_t nextNumber = 1;
        ByteString carry; // the bytes read of the next block
        bool inputDone = false;
        bool stalled = false;
        for (;;) {
            // A stalled input is read again only once everything before is written, so that a
            // stream's blocks go out as they come in.
            while (!inputDone && batchesRead - batchesDone < batches.size() &&
                   !(stalled && batchesRead > batchesDone)) {
                BlockBatch& batch = batches[batchesRead % batches.size()];
                batch.Read(s.input, nextNumber, BlocksToBatchEnd(nextNumber), carry);
                inputDone = batch.InputEnded() || batch.ReadFailure();
                stalled = batch.Stalled();
                nextNumber += static_cast<std::int64_t>(batch.Count());
                workers.Code(batch);
                ++batchesRead;
            }
            BlockBatch& batch = batches[batchesDone % batches.size()];
            ++batchesDone;
            workers.Wait(batch);
            // Written before it is reported, so that a failure part way shows at its block.
            const BlockBatch::Written written = batch.Write(s.Output());
            for (std::size_t i = 0; i < written.whole; ++i) {
                report(batch, i);
                observer.ProcessEvents();
            }
            if (s.fileSize >= 0 && s.runningTotal > s.fileSize) {
                s.CheckInputUnchanged(); // grown: no need to read to its new end
            }
            if (written.whole < batch.Count()) {
                report(batch, written.whole);
                if (written.failure) {
                    std::rethrow_exception(written.failure);
                }
                observer.ProcessEvents();
                complete = false;
                break;
            }
            if (batch.ReadFailure()) {
                std::rethrow_exception(batch.ReadFailure());
            }
            if (batch.InputEnded()) {
                // The read that found nothing more; an input of unknown size is now read in full.
                observer.ShowProgress(s.fileSize < 0 ? 100
                                                     : ProgressPercent(s.runningTotal, s.fileSize));
                observer.ProcessEvents();
                // After the last read, before the output is kept. Batches are read in order and
                // this one read last, so no read-ahead is left behind the check.
                s.CheckInputUnchanged();
                break;
            }
        }

        s.input.Close();
        if (s.replacement) {
            if (complete) {
                s.replacement->Commit();
            }
            s.replacement.reset();
        } else {
            s.output.Close();
        }
        return complete ? RunOutcome::Complete : RunOutcome::Incomplete;
    } catch (...) {
        s.CloseQuietly();
        throw;
    }
}

void BlockFileCodec::CloseFiles() {
    state_->CloseQuietly();
}

std::int64_t BlockFileCodec::FileSize() const {
    return state_->fileSize;
}

std::optional<std::string> BlockFileCodec::TemporaryOutputPath() const {
    if (!state_->replacement) {
        return std::nullopt;
    }
    return state_->replacement->TemporaryPath();
}

const ByteString& BlockFileCodec::SourceText() const {
    return state_->sourceText;
}

const ByteString& BlockFileCodec::CodedText() const {
    return state_->codedText;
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
