// The fast block coder of a run: the same bytes as SwirlEncode, MakeKeystream, AddKeystream
// (and the reverse for decoding), on the password's swirl passes composed once per run.
#pragma once

#include "ByteString.h"
#include "KeystreamLanes.h"
#include "PasswordTables.h"
#include "SwirlPass.h"
#include "SwirlTableStack.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace kalvero {

// One per run and per thread, on the run's shared PasswordTables: it keeps the tables of the
// block-number digits for the lengths it has coded (at most two, enough for the full blocks and
// the last one) and buffers reused from block to block. Block numbers that share all but their
// last digit with the previous block reuse its tables, so ascending runs of block numbers are
// the cheapest order, and the longer a run handed to EncodeRun or DecodeRun, the cheaper each of
// its blocks.
class BlockCoder {
  public:
    // The run's set-up; lengths it lacks are composed by this coder when first met.
    explicit BlockCoder(std::shared_ptr<const PasswordTables> tables);
    // A set-up of its own, for one thread alone. The password must not be empty (the caller
    // applies the default password).
    explicit BlockCoder(ByteString password);

    // Codes block `blockNumber` (from 1) under the block key password + decimal digits of the
    // number. text and out have the same size, at least 1; they may be the same bytes.
    void Encode(std::uint64_t blockNumber, std::span<const std::uint8_t> text,
                std::span<std::uint8_t> out);
    void Decode(std::uint64_t blockNumber, std::span<const std::uint8_t> text,
                std::span<std::uint8_t> out);

    // One block of a run; text and out as for Encode and Decode.
    struct Block {
        std::span<const std::uint8_t> text;
        std::span<std::uint8_t> out;
    };
    // Codes the consecutive blocks firstNumber, firstNumber + 1, ...: blocks[b] is block
    // firstNumber + b. The same bytes as Encode or Decode block by block; the blocks of a run
    // (of equal length, all but perhaps the last) share their keystreams' growth.
    void EncodeRun(std::uint64_t firstNumber, std::span<const Block> blocks);
    void DecodeRun(std::uint64_t firstNumber, std::span<const Block> blocks);

  private:
    using TableStack = std::variant<SwirlTableStack<std::uint16_t>, SwirlTableStack<std::uint32_t>>;
    struct LengthTables {
        std::unique_ptr<const ComposedPasswordSwirl> own; // when the run's set-up lacks the length
        TableStack text;
        TableStack stream; // the keystream's working stream, 4 * length + 21 bytes
    };

    // A stack of digit tables on the password's table, whichever its position width.
    static TableStack MakeTableStack(const PositionTable& passwordTable);
    LengthTables& TablesFor(std::size_t length);

    void CodeRun(bool encode, std::uint64_t firstNumber, std::span<const Block> blocks);
    // Blocks of one length and one digit count, at most one per lane.
    void CodeLanes(bool encode, std::uint64_t firstNumber, std::span<const Block> blocks);
    // keystreams_ := the keystreams of the first `count` lanes, lane l's at l * length.
    template <typename Index>
    void MakeKeystreams(SwirlTableStack<Index>& stream, std::size_t count, std::size_t length);
    // The blocks' own swirl and their keystreams added, or the reverse, all lanes together.
    template <typename Index>
    void MixLanes(bool encode, SwirlTableStack<Index>& text, std::span<const Block> blocks);
    // The tables of the digit prefixes of the first `count` lanes, one per run of lanes that
    // share it, each in its own slot of the stack; groups[l]: lane l's table.
    template <typename Index>
    std::size_t PrefixTables(SwirlTableStack<Index>& stack, std::size_t count, const Index** tables,
                             std::uint8_t* groups);
    // The last digit's pass of every lane over `length` bytes into lastPasses_, and the column
    // store they need; gives the padding they need.
    std::size_t LastPasses(std::size_t count, std::size_t length);
    // The lane's matrix after its last pass: the matrix itself when the pass moves nothing,
    // else passed_.
    const std::uint8_t* AfterLastPass(std::size_t lane, std::uint8_t* matrix);

    const LaneKernels& kernels_;
    std::shared_ptr<const PasswordTables> password_;
    std::vector<LengthTables> tables_; // the most recently used last
    std::size_t digitCount_ = 0;
    std::vector<char> laneDigits_;            // the digits of lane l at l * digitCount_
    ByteString rows_;                         // the grown streams, then the texts as rows of lanes
    ByteString gathered_;                     // each lane's swirled stream, then its swirled text
    std::vector<SwirlPassLayout> lastPasses_; // of each lane's stream, then of its text
    ByteString columnStore_;
    ByteString passed_;
    ByteString keystreams_;
};

} // namespace kalvero
