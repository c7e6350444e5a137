// What ends a run before its input's end: a file error, or an output cut short. Every stage of a
// run checks it at its edge, so a run stops at its first failure in block order.
#pragma once

#include "FileError.h"
#include "RunOutcome.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace kalvero {

class RunError {
  public:
    // Kept only when it lies before the failure already kept: a read that fails ahead of the
    // writes gives way to a write that fails at an earlier block.
    void Fail(std::int64_t block, const FileError& error);
    // A write took part of block `block`: the output ends there without a file error.
    void CutShort(std::int64_t block);

    bool IsSet() const { return block_ != NoBlock; }
    // True when the run ends at or before `block`: nothing from it on is to be written.
    bool StopsBy(std::int64_t block) const { return block_ <= block; }

    // Throws the file error; otherwise Incomplete when cut short, Complete when nothing failed.
    RunOutcome Outcome() const;

  private:
    static constexpr std::int64_t NoBlock = std::numeric_limits<std::int64_t>::max();

    std::int64_t block_ = NoBlock;
    std::optional<FileError> error_; // none when cut short
};

} // namespace kalvero
