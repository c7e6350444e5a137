#include "BlockCoding.h"

#include "KeystreamColours.h"

#include <string>

namespace kalvero {

std::vector<std::size_t> BlockLengths(std::int64_t fileSize) {
    const auto full = static_cast<std::size_t>(BlockSize);
    if (fileSize < 0) {
        return {full};
    }
    std::vector<std::size_t> lengths;
    if (fileSize >= BlockSize) {
        lengths.push_back(full);
    }
    if (fileSize % BlockSize != 0) {
        lengths.push_back(static_cast<std::size_t>(fileSize % BlockSize));
    }
    return lengths;
}

ByteString BlockKey(const ByteString& password, std::int64_t blockNumber) {
    ByteString key = password;
    const std::string digits = std::to_string(blockNumber);
    key.insert(key.end(), digits.begin(), digits.end());
    return key;
}

void CodeBlock(BlockCoder& coder, Direction direction, std::int64_t blockNumber,
               std::span<const std::uint8_t> text, std::span<std::uint8_t> out) {
    const auto number = static_cast<std::uint64_t>(blockNumber);
    if (direction == Direction::Encode) {
        coder.Encode(number, text, out);
    } else {
        coder.Decode(number, text, out);
    }
}

std::vector<Colour> BlockColours(Direction direction, std::size_t keyLength, std::size_t length) {
    std::vector<Colour> colours =
        KeystreamColours(static_cast<std::int64_t>(keyLength), static_cast<std::int64_t>(length));
    if (direction == Direction::Encode) {
        colours.insert(colours.begin(), Black);
    } else {
        colours.push_back(Black);
    }
    return colours;
}

} // namespace kalvero
