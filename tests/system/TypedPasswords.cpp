/*
 * Builds the password lists that several tests share. AcceptedPasswords pairs each UTF-8 text with
 * its Windows-1252 bytes and derives its largest case from a table, byte by byte through Utf8;
 * RefusedPasswords holds texts without such bytes.
 */
#include "TypedPasswords.h"

#include <cstdint>

namespace kalvero::testing {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes that stand for no character.
constexpr std::uint32_t upperControlRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Covers code points below 0x10000, which is enough for Windows-1252: the euro sign 0x20AC becomes
// E2 82 AC.
std::string Utf8(std::uint32_t codePoint) {
    std::string text;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | codePoint >> 12);
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return text;
}

std::string Repeated(const std::string& text, std::size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

} // namespace

std::vector<TypedPassword> AcceptedPasswords() {
    // 65536 characters; as euro signs they take 196608 bytes in UTF-8, but 65536 in Windows-1252.
    constexpr std::size_t longLength = 64 * 1024;
    TypedPassword every{"every_windows_1252_character", {}, {}};
    for (std::uint32_t byte = 0; byte <= 0xFF; ++byte) {
        // Outside 0x80..0x9F a byte equals its code point: 0xDF is ß, U+00DF.
        const std::uint32_t codePoint =
            byte >= 0x80 && byte <= 0x9F ? upperControlRange[byte - 0x80] : byte;
        // Byte 0 is a character and stays in, hence the lower bound. 256 less five gaps and the
        // line feed leaves 250.
        if (byte == '\n' || (byte >= 0x80 && codePoint == 0)) {
            continue; // a line feed ends the line a password is read from
        }
        every.utf8 += Utf8(codePoint);
        every.bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return {
        {"empty", "", {}},
        {"one_character", "x", {'x'}},
        {"one_character_beyond_ascii", "ß", {0xDF}},
        {"64_Ki_letters", std::string(longLength, 'k'), ByteString(longLength, 'k')},
        {"64_Ki_euro_signs", Repeated("€", longLength), ByteString(longLength, 0x80)},
        every,
    };
}

std::vector<RefusedPassword> RefusedPasswords() {
    // The third text is valid UTF-8 for U+0081, but 0x81 is one of the table's gaps.
    return {
        {"latin_a_with_macron", "abĀ"},
        {"emoji", "geheim😀"},
        {"gap_in_the_code_page", "a\xC2\x81"},
        {"no_utf8", "ab\xFF"},
        {"cut_utf8", "ab\xC3"},
    };
}

} // namespace kalvero::testing
