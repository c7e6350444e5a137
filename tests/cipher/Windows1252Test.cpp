// The code page table against the C library's own converter, character by character.
#include "Windows1252.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>

namespace kalvero {
namespace {

// Owns one iconv handle for its lifetime. Copying is deleted because two owners would close the
// same handle twice.
class Converter {
  public:
    // Naming the byte order makes the input the same on every host and keeps iconv from looking
    // for a byte order mark.
    Converter() : handle_(iconv_open("WINDOWS-1252", "UTF-32LE")) {}
    ~Converter() {
        if (Usable()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::uint8_t> Byte(char32_t codePoint) {
        // Puts the converter back into its initial state, so that a code point refused before
        // cannot affect this one.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        // Lowest byte first, as UTF-32LE wants it: U+20AC becomes AC 20 00 00 and converts to the
        // single byte 0x80.
        const std::uint8_t in[4] = {
            static_cast<std::uint8_t>(codePoint), static_cast<std::uint8_t>(codePoint >> 8),
            static_cast<std::uint8_t>(codePoint >> 16), static_cast<std::uint8_t>(codePoint >> 24)};
        char* from = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));
        std::size_t fromLeft = sizeof in;
        char out[4] = {};
        char* to = out;
        std::size_t toLeft = sizeof out;
        // A call can succeed without writing exactly one byte; that counts as no mapping too.
        if (iconv(handle_, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) ||
            to - out != 1) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(out[0]);
    }

  private:
    iconv_t handle_;
};

TEST(Windows1252Byte, AgreesWithTheCLibraryForEveryCodePoint) {
    Converter converter;
    if (!converter.Usable()) {
        GTEST_SKIP() << "the C library has no Windows-1252 converter";
    }
    int mapped = 0;
    for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            continue; // no character, and not a valid UTF-32 unit either
        }
        const std::optional<std::uint8_t> byte = Windows1252Byte(codePoint);
        // Two empty results are equal, so this also checks that both sides refuse the same code
        // points.
        ASSERT_EQ(byte, converter.Byte(codePoint)) << "U+" << std::hex << unsigned(codePoint);
        mapped += byte.has_value();
    }
    // 256 bytes less the five the code page leaves unused.
    EXPECT_EQ(mapped, 251);
}

// Needs no iconv, so it still ties the two directions together where the test above is skipped.
TEST(Windows1252Character, IsTheByteOfItsCharacterBackForEveryByteTheCodePageUses) {
    int unused = 0;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const std::optional<char32_t> character = Windows1252Character(byte);
        if (!character) {
            ++unused;
            continue;
        }
        EXPECT_EQ(Windows1252Byte(*character), byte) << "byte " << value;
    }
    // Without this count, a function that returned nothing for every byte would pass.
    EXPECT_EQ(unused, 5);
}

} // namespace
} // namespace kalvero
