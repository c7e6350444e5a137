// The cipher engine's C interface for the web page: a coder for a password, runs of
// consecutive blocks coded in place in the module's memory, and the window's random-bytes hint.
#include "BlockCoder.h"
#include "BlockCoding.h"
#include "RandomBytesHint.h"
#include "Windows1252.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

namespace {

struct Coder {
    kalvero::BlockCoder blocks;
    std::vector<kalvero::BlockCoder::Block> run; // reused from call to call
};

} // namespace

extern "C" {

// Bytes per block; the last block of a file may be shorter.
std::size_t kalvero_block_size() {
    return kalvero::BlockSize;
}

// A coder for a password of `count` Unicode code points (at least one: the caller puts the
// default password in place of an empty one). Null when a code point has no Windows-1252 byte;
// *refused then holds its index.
void* kalvero_coder_new(const std::uint32_t* codePoints, std::size_t count, std::size_t* refused) {
    kalvero::ByteString password;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::uint8_t> byte = kalvero::Windows1252Byte(codePoints[i]);
        if (!byte) {
            *refused = i;
            return nullptr;
        }
        password.push_back(*byte);
    }
    if (password.empty()) {
        *refused = 0;
        return nullptr;
    }
    return new Coder{kalvero::BlockCoder(std::move(password)), {}};
}

void kalvero_coder_free(void* coder) {
    delete static_cast<Coder*>(coder);
}

// Codes `size` bytes at `data` in place as the blocks firstNumber, firstNumber + 1, ...:
// whole blocks of kalvero_block_size() bytes, the last one perhaps shorter. 1 when coded, 0
// for a number below 1 or an empty run.
int kalvero_code_blocks(void* coder, int encode, std::uint64_t firstNumber, std::uint8_t* data,
                        std::size_t size) {
    if (firstNumber == 0 || size == 0) {
        return 0;
    }
    auto& self = *static_cast<Coder*>(coder);
    self.run.clear();
    for (std::size_t at = 0; at < size; at += kalvero::BlockSize) {
        const std::size_t length = std::min<std::size_t>(kalvero::BlockSize, size - at);
        self.run.push_back({{data + at, length}, {data + at, length}});
    }
    if (encode != 0) {
        self.blocks.EncodeRun(firstNumber, self.run);
    } else {
        self.blocks.DecodeRun(firstNumber, self.run);
    }
    return 1;
}

// 1 when a file's decoded start of `size` bytes at `data` looks like random bytes, as a decode
// under a wrong password gives; the page judges the first block with it.
int kalvero_looks_like_random_bytes(const std::uint8_t* data, std::size_t size) {
    return kalvero::LooksLikeRandomBytes({data, size}) ? 1 : 0;
}

// The code point Windows-1252 gives `byte`, -1 for the five bytes it leaves unused: what the
// page's strips show is checked against it.
std::int32_t kalvero_windows1252_character(std::uint32_t byte) {
    const std::optional<char32_t> character =
        kalvero::Windows1252Character(static_cast<std::uint8_t>(byte));
    return character ? static_cast<std::int32_t>(*character) : -1;
}

// Memory in the module for the page's batches.
void* kalvero_alloc(std::size_t size) {
    return ::operator new(size, std::nothrow);
}

void kalvero_free(void* memory) {
    ::operator delete(memory);
}

} // extern "C"
