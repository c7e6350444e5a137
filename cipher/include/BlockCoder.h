// The fast block coder of a run: the same bytes as SwirlEncode, MakeKeystream, AddKeystream
// (and the reverse for decoding), on the password's swirl passes composed once per run.
#pragma once

#include "ByteString.h"

#include <cstdint>
#include <memory>
#include <span>

namespace kalvero {

class PasswordTables;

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
    // A coder that changes the password of a run from that of `tables` to that of `newTables`
    // (RecodeRun); EncodeRun and the others code under `tables`.
    BlockCoder(std::shared_ptr<const PasswordTables> tables,
               std::shared_ptr<const PasswordTables> newTables);
    // A set-up of its own, for one thread alone. The password must not be empty (the caller
    // applies the default password).
    explicit BlockCoder(ByteString password);
    // For a coder with a set-up of its own: codes under `password` (not empty) from now on.
    // What the old password left (its set-up, its tables, the scratch) is wiped, and the memory
    // kept, so that one thread judging many passwords in turn takes and locks it once.
    void ChangePassword(std::span<const std::uint8_t> password);
    ~BlockCoder();
    BlockCoder(BlockCoder&&) noexcept;
    BlockCoder& operator=(BlockCoder&&) noexcept;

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
    // The bytes of DecodeRun under the coder's password and then EncodeRun under the new one,
    // in one pass over each set of lanes: the plain texts stay in the coder's scratch memory.
    // Needs a coder made with new tables.
    void RecodeRun(std::uint64_t firstNumber, std::span<const Block> blocks);

  private:
    // The lane kernels, the tables of the lengths met and the buffers reused from block to
    // block.
    class Lanes;
    std::unique_ptr<Lanes> lanes_;
};

} // namespace kalvero
