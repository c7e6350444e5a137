/*
 * Keeps the earliest point at which a run ended and reports it once asked.
 */
#include "RunError.h"

namespace kalvero {

void RunError::Fail(std::int64_t block, const FileError& error) {
    if (block < block_) {
        block_ = block;
        error_ = error;
    }
}

void RunError::CutShort(std::int64_t block) {
    if (block < block_) {
        block_ = block;
        // An error kept for a later block must not be thrown any more.
        error_.reset();
    }
}

RunOutcome RunError::Outcome() const {
    if (error_) {
        throw *error_;
    }
    return IsSet() ? RunOutcome::Incomplete : RunOutcome::Complete;
}

} // namespace kalvero
