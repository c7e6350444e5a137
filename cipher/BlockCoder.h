// The fast block coder of a run: the same bytes as SwirlEncode, MakeKeystream, AddKeystream
// (and the reverse for decoding), with the password's swirl passes composed once.
#pragma once

#include "ByteString.h"
#include "SwirlTableStack.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvero {

// One per run and per thread: it keeps the composed tables of the lengths it has coded (at most
// two, enough for the full blocks and the last one) and buffers reused from block to block.
// Block numbers that share all but their last digit with the previous call reuse its tables, so
// ascending runs of block numbers are the cheapest order.
class BlockCoder {
  public:
    // The password must not be empty (the caller applies the default password).
    explicit BlockCoder(ByteString password);

    // Codes block `blockNumber` (from 1) under the block key password + decimal digits of the
    // number. text and out have the same size, at least 1; they may be the same bytes.
    void Encode(std::uint64_t blockNumber, std::span<const std::uint8_t> text,
                std::span<std::uint8_t> out);
    void Decode(std::uint64_t blockNumber, std::span<const std::uint8_t> text,
                std::span<std::uint8_t> out);

  private:
    using TableStack = std::variant<SwirlTableStack<std::uint16_t>, SwirlTableStack<std::uint32_t>>;
    struct LengthTables {
        TableStack text;
        TableStack stream; // the keystream's working stream, 4 * length + 21 bytes
    };

    // 16-bit positions where the length allows.
    static TableStack MakeTableStack(std::size_t length, std::span<const std::uint8_t> password);
    // Sets key_ and gives the digits of the block number.
    std::string_view StartBlock(std::uint64_t blockNumber, std::span<const std::uint8_t> text,
                                std::span<const std::uint8_t> out);
    LengthTables& TablesFor(std::size_t length);
    // keystream_ := the keystream of key_ for `length` bytes.
    void MakeKeystreamFast(TableStack& stream, std::string_view digits, std::size_t length);

    // The text itself, or a copy of it in work_ when it shares bytes with out.
    const std::uint8_t* SourceApartFrom(std::span<const std::uint8_t> text,
                                        std::span<const std::uint8_t> out);

    ByteString password_;
    std::vector<LengthTables> tables_; // the most recently used last
    char digits_[20] = {};
    ByteString key_;
    ByteString grown_;
    ByteString passed_;
    ByteString keystream_;
    ByteString work_;
};

} // namespace kalvero
