#include "VisibleText.h"

#include <gtest/gtest.h>

namespace kalvero {
namespace {

TEST(VisibleText, EscapesWhatCouldSteerATerminalAndKeepsPrintableText) {
    const struct {
        const char* name;
        std::string outside;
        std::string shown;
    } cases[] = {
        {"plain", "brief.txt", "brief.txt"},
        {"umlauts_and_euro", "Grüße €.txt", "Grüße €.txt"},
        {"four_byte_character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"highest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"space", "a b", "a b"},
        {"backslash_unlike_an_escape", "zeile\\nzwei", "zeile\\\\nzwei"},
        {"escape_sequence_retitles", "\033]0;owned\007x", "\\033]0;owned\\007x"},
        {"clear_screen", "\033[2J", "\\033[2J"},
        {"forged_line", "a\nkalvero-cli: fertig", "a\\nkalvero-cli: fertig"},
        {"carriage_return_and_tab", "a\rb\tc", "a\\rb\\tc"},
        {"zero_byte", std::string("a\0b", 3), "a\\000b"},
        {"delete", "a\177b", "a\\177b"},
        {"c1_csi_in_utf8",
         "a\xC2\x9B"
         "2J",
         "a\\xc2\\x9b2J"},
        {"c1_lowest", "\xC2\x80", "\\xc2\\x80"},
        {"no_break_space_stays", "\xC2\xA0", "\xC2\xA0"},
        {"raw_csi_byte",
         "a\x9B"
         "2J",
         "a\\x9b2J"},
        {"latin1_byte", "caf\xE9", "caf\\xe9"},
        {"cut_sequence_at_end", "ab\xE2\x82", "ab\\xe2\\x82"},
        {"cut_sequence_inside", "\xE2\x82x", "\\xe2\\x82x"},
        {"overlong_slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"overlong_three_bytes", "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"beyond_unicode", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"stray_continuation", "\x80z", "\\x80z"},
        {"ff", "\xFF", "\\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisibleText(c.outside), c.shown) << c.name;
    }
}

TEST(VisibleText, QuotedEscapesTheQuotationMarksInside) {
    const struct {
        const char* name;
        std::string outside;
        std::string shown;
    } cases[] = {
        {"plain", "brief.txt", "„brief.txt“"},
        {"closing_mark", "a“ b", "„a\\“ b“"},
        {"both_marks", "„x“", "„\\„x\\““"},
        {"backslash_before_mark", "a\\“", "„a\\\\\\““"},
        {"newline_and_backslash_n", "a\nb\\nc", "„a\\nb\\\\nc“"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quoted(c.outside), c.shown) << c.name;
    }
}

} // namespace
} // namespace kalvero
