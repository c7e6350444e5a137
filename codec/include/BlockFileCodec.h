// One run of the block file codec: opens the input and output, codes block by block, closes.
#pragma once

#include "BlockCoding.h"
#include "ByteString.h"
#include "CodecObserver.h"
#include "DefaultPassword.h"
#include "FileError.h"
#include "OutputRules.h"
#include "ProgressPercent.h"
#include "RunOutcome.h"
#include "SameFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kalvero {

// A run's default thread count: a worker for each processor this process may use but one,
// which the calling thread keeps for reading and writing, and at most ten.
inline constexpr unsigned DefaultThreads = 0;

// The threads a run with `threads` (DefaultThreads or a count) codes on.
unsigned ThreadCount(unsigned threads);
// ThreadCount, or fewer but at least 1 where the address-space limit (ulimit -v) holds no more:
// what a run asked for `threads` gets, so that a front end can say so beforehand.
unsigned ThreadsThatFit(unsigned threads);

class FileSystem; // the byte-file access layer; tests pass one that injects faults

class BlockFileCodec {
  public:
    BlockFileCodec();                           // the real POSIX file system
    explicit BlockFileCodec(FileSystem& files); // files must outlive the codec
    ~BlockFileCodec();                          // closes what is open, removes a temporary file
    BlockFileCodec(const BlockFileCodec&) = delete;
    BlockFileCodec& operator=(const BlockFileCodec&) = delete;

    // Opens an existing file for reading only and takes its size. Throws FileError; a device or
    // a socket is refused with FileError(Open, ENODEV or EINVAL) (a pipe by name is taken).
    void OpenInput(const std::string& path);
    // Takes over an open descriptor as the input (standard input); `name` names it in messages.
    // Its size is known only if it is a regular file. Throws FileError.
    void AdoptInput(int descriptor, const std::string& name);
    // Opens the output under `rules` (see OutputRules). Nothing or a regular file there: the run
    // writes a new file beside it that takes its place only when the run is complete, so a
    // failed run leaves no partial file and the old one unharmed; anything else (a device, a
    // FIFO) is written directly. A new output gets at most the input's permission bits. A
    // symbolic link is followed (one leading nowhere is refused). Throws FileError; the input
    // stays open.
    void CreateOutput(const std::string& path, const OutputRules& rules = {});
    // As CreateOutput, for the entry `name` of the open `folder`, which stays open until the run
    // ends: a symbolic link there is not followed but replaced by the new file (with Refuse,
    // refused as an existing file is). `path` names the output in messages.
    void CreateOutputAt(int folder, const std::string& name, const std::string& path,
                        const OutputRules& rules);
    // Takes over an open descriptor as the output (standard output), written directly; refused
    // with FileError(SameAsInput) when it is the input file itself.
    void AdoptOutput(int descriptor, const std::string& name);
    // Codes every block, reports through `observer`, closes both files. An empty password is
    // replaced by the default password. Throws FileError after closing what is open (and
    // removing a temporary output); any exception from the observer is handled alike.
    // A regular input that was not read to exactly its length at opening, or whose length or
    // times of change differ from then after the last read, fails the run with
    // FileError(Changed) before the output is kept.
    // The blocks are coded on `threads` threads (see DefaultThreads; 1: on the calling
    // thread).
    // Whatever their number, the observer hears on the calling thread exactly the reports, in the
    // same order, that one thread gives, the files are read and written in order, and a failure at
    // a block leaves the output one thread would leave.
    // The password is read where it is, not copied but into the run's locked set-up.
    [[nodiscard]] RunOutcome RunBlocks(Direction direction, std::span<const std::uint8_t> password,
                                       CodecObserver& observer, unsigned threads = DefaultThreads);
    // RunBlocks for a change of password: each block decoded under `oldPassword` and the plain
    // block encoded under `newPassword` at once, in memory, so that the plain text never
    // reaches the output (each empty password replaced by the default one).
    [[nodiscard]] RunOutcome ChangePassword(std::span<const std::uint8_t> oldPassword,
                                            std::span<const std::uint8_t> newPassword,
                                            CodecObserver& observer,
                                            unsigned threads = DefaultThreads);
    // Whether the output last created or adopted is written where it is (standard output, a
    // device, a FIFO), so that a failed run leaves there what it wrote; else
    // it was a new file put in place only at the end. Still answers once the run has ended.
    bool OutputWrittenDirectly() const;
    // The new file the output created last is written to, by device and inode, so that a front
    // end can tell later whether the output's name leads to it; nullopt for an output written
    // directly. Throws FileError.
    std::optional<FileId> NewOutputFile();
    // Closes whichever file is open; for a run that stops before RunBlocks.
    void CloseFiles();

    // The input's length, taken when it was opened; -1 when unknown (a pipe, or a file that
    // says 0: an empty file, or one of /proc, is read to its end like a stream).
    std::int64_t FileSize() const;
    // The threads worth asking a run of the open input for, when `threads` (DefaultThreads or a
    // count) are wanted: no more than it has blocks, where its size tells, as starting a thread
    // costs more than coding a small file.
    unsigned UsefulThreads(unsigned threads) const;

  private:
    // Both runs: coded in `direction` under `password`, then, when `newPassword` is given,
    // encoded under it.
    RunOutcome Run(Direction direction, std::span<const std::uint8_t> password,
                   std::optional<std::span<const std::uint8_t>> newPassword,
                   CodecObserver& observer, unsigned threads);

    struct RunState;
    std::unique_ptr<RunState> state_;
};

} // namespace kalvero
