// The set-up of a run's password: its swirl passes composed into one position table per text
// length, for the block's own text and for its keystream's working stream. It is built once per
// run and then only read, so every BlockCoder of the run (one per thread) shares the same one:
// a long password costs its set-up once, however many threads code the blocks.
#pragma once

#include "ByteString.h"
#include "SecretMemory.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kalvero {

struct ComposedPasswordSwirl;

class PasswordTables {
  public:
    // Composes the tables for every length in `lengths` (each at least 1), on up to `threads`
    // threads (at least 1). The password must not be empty; it is used as given.
    // The password is copied into locked pages of its own.
    PasswordTables(std::span<const std::uint8_t> password, std::span<const std::size_t> lengths,
                   unsigned threads = 1);
    ~PasswordTables();
    PasswordTables(const PasswordTables&) = delete;
    PasswordTables& operator=(const PasswordTables&) = delete;

    std::span<const std::uint8_t> Password() const { return password_; }

    // For a set-up that one coder owns alone: `password` (not empty) in place of the old one,
    // whose bytes are wiped in the same locked pages, which take the new one when it fits, and
    // whose tables are wiped and given back. No tables are composed for the new one.
    void Replace(std::span<const std::uint8_t> password);

    // The tables for `length`, or null when they were not asked for; a BlockCoder then composes
    // its own the first time it meets that length.
    const ComposedPasswordSwirl* Find(std::size_t length) const;

  private:
    LockedBytes password_;
    std::vector<ComposedPasswordSwirl> lengths_;
};

} // namespace kalvero
