// Arbitrary text and key: decoding the swirl must give the text back, and encoding only permutes.
#include "SwirlDecode.h"
#include "SwirlEncode.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte says how much of the rest is the key.
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 24 + 1, size - 1);
    const kalvero::ByteString key(data + 1, data + 1 + keyLength);
    const kalvero::ByteString text(data + 1 + keyLength, data + size);

    const kalvero::ByteString coded = kalvero::SwirlEncode(text, key);
    if (kalvero::SwirlDecode(coded, key) != text) {
        std::abort();
    }
    kalvero::ByteString sortedText = text;
    kalvero::ByteString sortedCoded = coded;
    std::sort(sortedText.begin(), sortedText.end());
    std::sort(sortedCoded.begin(), sortedCoded.end());
    if (sortedText != sortedCoded) {
        std::abort();
    }
    return 0;
}
