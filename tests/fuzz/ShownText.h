// What the fuzz targets of the texts a user sees demand of them: each is one line of valid
// UTF-8 with no character that could steer a terminal.
#pragma once

#include "Utf8.h"

#include <cstdlib>
#include <string_view>

namespace kalvero::fuzzing {

inline void Expect(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Valid UTF-8 without C0 controls, DEL or C1 controls (U+0080 to U+009F, 0xC2 0x80..0x9F).
inline bool IsShowable(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text.substr(at));
        if (length == 0) {
            return false;
        }
        const auto first = static_cast<unsigned char>(text[at]);
        const auto second = length > 1 ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (first < 0x20 || first == 0x7F || (first == 0xC2 && second < 0xA0)) {
            return false;
        }
        at += length;
    }
    return true;
}

inline void ExpectShowable(std::string_view text) {
    Expect(!text.empty() && IsShowable(text));
}

} // namespace kalvero::fuzzing
