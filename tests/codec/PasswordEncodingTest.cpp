/*
 * Checks how a password in UTF-8 becomes bytes for the codec: one Windows-1252 byte for each
 * character, or a PasswordError. Tables of literals go through PasswordBytes, first those it
 * accepts, then well-formed characters the code page lacks, then broken UTF-8. The tests share no
 * state and can run in any order.
 */
#include "PasswordEncoding.h"

#include <gtest/gtest.h>

namespace kalvero {
namespace {

TEST(PasswordBytes, GivesOneWindows1252BytePerCharacter) {
    const struct {
        const char* utf8;
        // The expected length is that of the characters, not of the UTF-8: "Grüße" takes seven
        // bytes there and gives five here.
        ByteString bytes;
    } cases[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"mit leer ", {'m', 'i', 't', ' ', 'l', 'e', 'e', 'r', ' '}},
        {"Grüße", {'G', 'r', 0xFC, 0xDF, 'e'}},
        {"€", {0x80}},
        {"„Köln“", {0x84, 'K', 0xF6, 'l', 'n', 0x93}},
        {"ÄÖÜäöüß", {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF}},
        {"œŠž™…", {0x9C, 0x8A, 0x9E, 0x99, 0x85}},
        {"ÿ", {0xFF}},
        {"\xC2\xA0", {0xA0}}, // no-break space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordBytes(c.utf8), c.bytes) << c.utf8;
    }
}

TEST(PasswordBytes, KeepsAZeroCharacter) {
    // The length 3 is given because a view built from the bare literal would end at the zero and
    // hold just "a".
    EXPECT_EQ(PasswordBytes(std::string_view("a\0b", 3)), (ByteString{'a', 0, 'b'}));
}

TEST(PasswordBytes, RefusesCharactersOutsideWindows1252NamingOnlyTheirCodePoint) {
    const struct {
        const char* character;
        const char* codePoint;
    } cases[] = {
        {"Ω", "U+03A9"},
        {"日", "U+65E5"},
        {"😀", "U+1F600"},
        {"ł", "U+0142"},
        {"\xC2\x81", "U+0081"},     // a gap in the code page
        {"\xEF\xBB\xBF", "U+FEFF"}, // a byte order mark, invisible in the message
    };
    for (const auto& [character, codePoint] : cases) {
        // The character stands amid accepted ones, so the refusal must come from the middle of a
        // password. The message is then searched for the character itself, which must not appear.
        const std::string password = std::string("ab") + character + "cd";
        try {
            PasswordBytes(password);
            ADD_FAILURE() << character << " accepted";
        } catch (const PasswordError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("Windows-1252"), std::string::npos) << message;
            EXPECT_NE(message.find(codePoint), std::string::npos) << message;
            EXPECT_EQ(message.find(character), std::string::npos) << message;
        }
    }
}

TEST(PasswordBytes, RefusesInvalidUtf8) {
    // Overlong forms of ASCII and NUL and sequences beyond U+10FFFF are refused as well.
    for (const char* broken :
         {"\xFF", "ab\xC3", "\xC3(", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xE0\x80\x80",
          "\xE0\x81\x81", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_THROW(PasswordBytes(broken), PasswordError) << broken;
    }
}

} // namespace
} // namespace kalvero
