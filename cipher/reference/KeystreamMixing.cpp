/*
 * Adds a keystream to a text or takes it off again, byte by byte modulo 256. Both directions first
 * run the same length check, so the loops can index the keystream by text position.
 */
#include "KeystreamMixing.h"

#include <stdexcept>

namespace kalvero {
namespace {

void RequireLongEnough(const ByteString& keystream, const ByteString& text) {
    if (keystream.size() < text.size()) {
        throw std::invalid_argument("the keystream is shorter than the text");
    }
}

} // namespace

ByteString AddKeystream(const ByteString& keystream, const ByteString& text) {
    RequireLongEnough(keystream, text);
    ByteString result(text.size());
    for (std::size_t p = 0; p < text.size(); ++p) {
        // 200 + 100 = 300 becomes 44; SubtractKeystream turns 44 - 100 = -56 back into 200.
        result[p] = static_cast<std::uint8_t>(AddMod256(text[p], keystream[p]));
    }
    return result;
}

ByteString SubtractKeystream(const ByteString& keystream, const ByteString& text) {
    RequireLongEnough(keystream, text);
    ByteString result(text.size());
    for (std::size_t p = 0; p < text.size(); ++p) {
        result[p] = static_cast<std::uint8_t>(SubMod256(text[p], keystream[p]));
    }
    return result;
}

} // namespace kalvero
