#include "RunError.h"

#include "BlockFileCodec.h"

namespace kalvero {

void RunError::Fail(std::int64_t block, const FileError& error) {
    const std::lock_guard lock(mutex_);
    if (block < block_) {
        block_ = block;
        error_ = error;
    }
}

void RunError::CutShort(std::int64_t block) {
    const std::lock_guard lock(mutex_);
    if (block < block_) {
        block_ = block;
        error_.reset();
    }
}

bool RunError::IsSet() const {
    const std::lock_guard lock(mutex_);
    return block_ != NoBlock;
}

bool RunError::StopsBy(std::int64_t block) const {
    const std::lock_guard lock(mutex_);
    return block_ <= block;
}

RunOutcome RunError::Outcome() const {
    const std::lock_guard lock(mutex_);
    if (error_) {
        throw *error_;
    }
    return block_ != NoBlock ? RunOutcome::Incomplete : RunOutcome::Complete;
}

} // namespace kalvero
