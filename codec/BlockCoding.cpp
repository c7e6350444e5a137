/*
 * Works from lengths alone, without a key or data: which block sizes a file breaks into, and which
 * colours coding one block shows.
 */
#include "BlockCoding.h"

#include "KeystreamColours.h"

namespace kalvero {

std::vector<std::size_t> BlockLengths(std::int64_t fileSize) {
    const auto full = static_cast<std::size_t>(BlockSize);
    if (fileSize < 0) {
        return {full};
    }
    // 25000 bytes give 10111 and 4778, 20222 give just 10111, and an empty file gives no length.
    std::vector<std::size_t> lengths;
    if (fileSize >= BlockSize) {
        lengths.push_back(full);
    }
    if (fileSize % BlockSize != 0) {
        lengths.push_back(static_cast<std::size_t>(fileSize % BlockSize));
    }
    return lengths;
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
