// One run of the block file codec: opens the input and output, codes block by block, closes.
#pragma once

#include "ByteString.h"
#include "CodecObserver.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kalvero {

inline constexpr std::int32_t BlockSize = 10111;

enum class Direction { Encode, Decode };

// Complete: every byte read was written. Incomplete: a write accepted fewer bytes than it was
// given (a full disk); the output is shorter than the input and must not pass for a success.
enum class RunOutcome { Complete, Incomplete };

class FileSystem; // the byte-file access layer; tests pass one that injects faults

class BlockFileCodec {
  public:
    BlockFileCodec();                           // the real POSIX file system
    explicit BlockFileCodec(FileSystem& files); // files must outlive the codec
    ~BlockFileCodec();
    BlockFileCodec(const BlockFileCodec&) = delete;
    BlockFileCodec& operator=(const BlockFileCodec&) = delete;

    // Opens an existing file for reading and takes its size. Throws FileError.
    void OpenInput(const std::string& path);
    // Creates the output (an existing file is replaced only at the end of a successful run when
    // it is the input itself). Throws FileError; the input stays open.
    void CreateOutput(const std::string& path);
    // Codes every block, reports through `observer`, closes both files. An empty password is
    // replaced by the default password. Throws FileError after closing what is open.
    [[nodiscard]] RunOutcome RunBlocks(Direction direction, const ByteString& password,
                                       CodecObserver& observer);
    // Closes whichever file is open; for a run that stops before RunBlocks.
    void CloseFiles();

    std::int64_t FileSize() const;
    // The last coded block, kept after the run has ended.
    const ByteString& SourceText() const;
    const ByteString& CodedText() const;

  private:
    struct RunState;
    std::unique_ptr<RunState> state_;
};

// The password used in place of an empty one (a build setting).
ByteString DefaultPassword();

// The block key: the password followed by the block number's decimal digits.
ByteString BlockKey(const ByteString& password, std::int64_t blockNumber);

} // namespace kalvero
