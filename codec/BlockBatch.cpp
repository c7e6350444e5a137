#include "BlockBatch.h"

#include "FileError.h"
#include "SecretMemory.h"

#include <algorithm>
#include <stdexcept>

namespace kalvero {

namespace {

// Moves the front of `pieces` past `bytes` transferred bytes; gives the pieces completed.
std::size_t Advance(std::span<iovec> pieces, std::size_t bytes) {
    std::size_t done = 0;
    while (bytes > 0) {
        iovec& piece = pieces[done];
        const std::size_t taken = std::min(bytes, piece.iov_len);
        piece.iov_base = static_cast<std::uint8_t*>(piece.iov_base) + taken;
        piece.iov_len -= taken;
        bytes -= taken;
        if (piece.iov_len == 0) {
            ++done;
        }
    }
    return done;
}

} // namespace

BlockBatch::~BlockBatch() {
    for (std::size_t i = 0; i < MaxBlocks; ++i) {
        Wipe(texts_[i]);
        Wipe(results_[i]);
    }
}

void BlockBatch::Read(ByteFile& input, std::int64_t firstNumber, std::size_t count,
                      ByteString& carry) {
    if (count == 0 || count > MaxBlocks) {
        throw std::invalid_argument("a batch reads 1 to MaxBlocks blocks");
    }
    firstNumber_ = firstNumber;
    count_ = 0;
    inputEnded_ = false;
    stalled_ = false;
    readFailure_.reset();

    std::swap(texts_[0], carry);
    carry.clear(); // it holds bytes again only if this batch stalls
    const std::size_t carried = texts_[0].size();
    std::array<iovec, MaxBlocks> pieces{};
    for (std::size_t i = 0; i < count; ++i) {
        texts_[i].resize(BlockSize);
        pieces[i] = iovec{texts_[i].data(), texts_[i].size()};
    }
    Advance(pieces, carried);
    // The bytes of block `full` that are in hand.
    const auto part = [&](std::size_t full) { return BlockSize - pieces[full].iov_len; };
    std::size_t full = 0;
    while (full < count) {
        const std::span<iovec> rest = std::span(pieces).subspan(full, count - full);
        std::size_t asked = 0;
        for (const iovec& piece : rest) {
            asked += piece.iov_len;
        }
        std::size_t n = 0;
        try {
            n = input.ReadSome(rest);
        } catch (const FileError& error) {
            readFailure_ = error; // the bytes of the block in hand are lost
            break;
        }
        if (n == 0) {
            inputEnded_ = true;
            if (part(full) > 0) {
                texts_[full].resize(part(full));
                ++full;
            }
            break;
        }
        full += Advance(rest, n);
        if (n < asked && full > 0) {
            // A pipe with nothing more for now: its whole blocks go ahead, the rest waits.
            stalled_ = true;
            texts_[full].resize(part(full));
            std::swap(texts_[full], carry);
            break;
        }
    }
    count_ = full;
    for (std::size_t i = 0; i < count_; ++i) {
        results_[i].resize(texts_[i].size());
    }
}

void BlockBatch::Code(BlockCoder& coder, Direction direction) {
    std::array<BlockCoder::Block, MaxBlocks> blocks{};
    for (std::size_t i = 0; i < count_; ++i) {
        blocks[i] = {texts_[i], results_[i]};
    }
    const auto first = static_cast<std::uint64_t>(firstNumber_);
    const std::span<const BlockCoder::Block> run(blocks.data(), count_);
    if (direction == Direction::Encode) {
        coder.EncodeRun(first, run);
    } else {
        coder.DecodeRun(first, run);
    }
}

void BlockBatch::Recode(BlockCoder& decoder, BlockCoder& encoder) {
    ByteString plain;
    const WipedAtExit wiped(plain);
    for (std::size_t i = 0; i < count_; ++i) {
        const auto number = static_cast<std::uint64_t>(firstNumber_) + i;
        plain.resize(texts_[i].size());
        decoder.Decode(number, texts_[i], plain);
        encoder.Encode(number, plain, results_[i]);
    }
}

BlockBatch::Written BlockBatch::Write(ByteFile& output) {
    std::array<iovec, MaxBlocks> pieces{};
    for (std::size_t i = 0; i < count_; ++i) {
        pieces[i] = iovec{results_[i].data(), results_[i].size()};
    }
    Written written;
    while (written.whole < count_) {
        const std::span<iovec> rest =
            std::span(pieces).subspan(written.whole, count_ - written.whole);
        std::size_t n = 0;
        try {
            n = output.WriteSome(rest);
        } catch (const FileError& error) {
            const bool partOfBlockTaken = rest.front().iov_len < results_[written.whole].size();
            if (!(partOfBlockTaken && MeansMediumFull(error.ErrorCode()))) {
                written.failure = error;
            }
            return written;
        }
        if (n == 0) {
            return written; // the output takes nothing more: a short write
        }
        written.whole += Advance(rest, n);
        written.bytes += n;
    }
    return written;
}

} // namespace kalvero
