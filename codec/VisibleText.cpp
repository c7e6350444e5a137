/*
 * Turns arbitrary bytes into text that can stand in a message without steering the terminal.
 * VisibleText goes through the input once: SequenceLength says how many bytes form a character,
 * and these are copied, while control characters and malformed bytes become escapes. A backslash
 * is copied as it is, so the result is for reading, not for turning back into bytes.
 */
#include "VisibleText.h"

#include <cstdio>

namespace kalvero {

namespace {

unsigned char At(std::string_view text, std::size_t i) {
    // Where char is signed, a byte such as 0xC2 would be negative and fail the range comparisons.
    return static_cast<unsigned char>(text[i]);
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0: no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
std::size_t SequenceLength(std::string_view text) {
    // `text` must not be empty.
    const unsigned char lead = At(text, 0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, 80..9F would be an overlong form; after ED, A0..BF would be a surrogate. So ED
        // A0 80 gives 0, while E2 82 AC gives 3.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so that a sequence cut off at the end is never read past.
    if (text.size() < length || At(text, 1) < low || At(text, 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(At(text, i))) {
            return 0;
        }
    }
    return length;
}

std::string Escaped(const char* format, unsigned byte) {
    char text[8];
    std::snprintf(text, sizeof text, format, byte);
    return text;
}

} // namespace

std::string VisibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = At(text, i);
        const std::size_t length = SequenceLength(text.substr(i));
        if (length == 0) {
            shown += Escaped("\\x%02x", byte);
            // Only one byte is skipped, so the next may start a character: C3 41 becomes \xc3 and
            // then A.
            ++i;
        } else if (byte == '\n') {
            shown += "\\n";
            ++i;
        } else if (byte == '\r') {
            shown += "\\r";
            ++i;
        } else if (byte == '\t') {
            shown += "\\t";
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Always three octal digits, so a digit that follows cannot be taken for part of the
            // escape: 0x1B becomes \033.
            shown += Escaped("\\%03o", byte);
            ++i;
        } else if (byte == 0xC2 && At(text, i + 1) <= 0x9F) {
            // U+0080..U+009F: an 8-bit terminal command such as CSI.
            shown += Escaped("\\x%02x", byte) + Escaped("\\x%02x", At(text, i + 1));
            i += 2;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}

std::string Quoted(std::string_view text) {
    return "„" + VisibleText(text) + "“";
}

} // namespace kalvero
