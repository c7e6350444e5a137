#include "BatchReader.h"

#include "BlockCoding.h"
#include "FileError.h"
#include "SecretMemory.h"

#include <array>
#include <span>
#include <utility>

namespace kalvero {

BatchReader::~BatchReader() {
    Wipe(carry_);
}

void BatchReader::Read(BlockBatch& batch) {
    const std::size_t full = Fill(batch, Start(batch));
    batch.count_ = full;
    for (std::size_t i = 0; i < full; ++i) {
        batch.results_[i].resize(batch.texts_[i].size());
    }

    nextNumber_ += static_cast<std::int64_t>(full);
    stalled_ = batch.stalled_;
    ended_ = batch.inputEnded_;
    if (batch.readFailure_) {
        error_.Fail(nextNumber_, *batch.readFailure_);
    }
}

std::size_t BatchReader::Start(BlockBatch& batch) {
    batch.firstNumber_ = nextNumber_;
    batch.count_ = 0;
    batch.inputEnded_ = false;
    batch.stalled_ = false;
    batch.readFailure_.reset();
    std::swap(batch.texts_[0], carry_);
    carry_.clear(); // it holds bytes again only if this batch stalls
    // Batches end before block numbers that are multiples of MaxBlocks.
    const auto span = static_cast<std::int64_t>(BlockBatch::MaxBlocks);
    return static_cast<std::size_t>(span - nextNumber_ % span);
}

std::size_t BatchReader::Fill(BlockBatch& batch, std::size_t count) {
    auto& texts = batch.texts_;
    const std::size_t carried = texts[0].size();
    std::array<iovec, BlockBatch::MaxBlocks> pieces{};
    for (std::size_t i = 0; i < count; ++i) {
        texts[i].resize(BlockSize);
        pieces[i] = iovec{texts[i].data(), texts[i].size()};
    }
    AdvancePieces(pieces, carried);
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
            n = input_.ReadSome(rest);
        } catch (const FileError& error) {
            batch.readFailure_ = error; // the bytes of the block in hand are lost
            break;
        }
        if (n == 0) {
            batch.inputEnded_ = true;
            if (part(full) > 0) {
                texts[full].resize(part(full));
                ++full;
            }
            break;
        }
        full += AdvancePieces(rest, n);
        if (n < asked && full > 0) {
            // A pipe with nothing more for now: its whole blocks go ahead, the rest waits.
            batch.stalled_ = true;
            texts[full].resize(part(full));
            std::swap(texts[full], carry_);
            break;
        }
    }
    return full;
}

} // namespace kalvero
