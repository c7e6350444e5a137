// The set-up of a run's password: its swirl passes composed into one position table per text
// length, for the block's own text and for its keystream's working stream. It is built once per
// run and then only read, so every BlockCoder of the run (one per thread) shares the same one:
// a long password costs its set-up once, however many threads code the blocks.
#pragma once

#include "ByteString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace kalvero {

// Positions of a text of some length; 16-bit where the length allows.
using PositionTable = std::variant<std::vector<std::uint16_t>, std::vector<std::uint32_t>>;

// The password's passes over a text of `length` bytes: position k of the swirled text takes
// position table[k] of the text.
struct ComposedPasswordSwirl {
    std::size_t length = 0;
    PositionTable text;   // over the text itself, `length` bytes
    PositionTable stream; // over the keystream's working stream, 4 * length + 21 bytes
};

class PasswordTables {
  public:
    // Composes the tables for every length in `lengths` (each at least 1), on up to `threads`
    // threads (at least 1). The password must not be empty; it is used as given.
    PasswordTables(ByteString password, std::span<const std::size_t> lengths, unsigned threads = 1);

    const ByteString& Password() const { return password_; }

    // The tables for `length`, or null when they were not asked for; a BlockCoder then composes
    // its own the first time it meets that length.
    const ComposedPasswordSwirl* Find(std::size_t length) const;

  private:
    ByteString password_;
    std::vector<ComposedPasswordSwirl> lengths_;
};

// The password's passes over `length` bytes (at least 1), composed on up to `threads` threads.
ComposedPasswordSwirl ComposePasswordSwirl(std::span<const std::uint8_t> password,
                                           std::size_t length, unsigned threads);

} // namespace kalvero
