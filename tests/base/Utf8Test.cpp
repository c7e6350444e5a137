#include "Utf8.h"

#include <gtest/gtest.h>

namespace kalvero {
namespace {

TEST(Utf8, SequenceLengthTakesOnlyWellFormedWholeSequences) {
    const struct {
        const char* name;
        std::string text;
        std::size_t length;
    } cases[] = {
        {"empty", "", 0},
        {"ascii_then_more", "ab", 1},
        {"two_bytes", "ü", 2},
        {"three_bytes", "€x", 3},
        {"four_bytes", "\xF0\x9F\x98\x80", 4},
        {"cut_off", "\xE2\x82", 0},
        {"continuation_first", "\x82\xAC", 0},
        {"overlong", "\xC1\xBF", 0},
        {"surrogate", "\xED\xB0\x80", 0},
        {"beyond_unicode", "\xF5\x80\x80\x80", 0},
        {"lead_without_continuation", "\xC3x", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SequenceLength(c.text), c.length) << c.name;
    }
}

TEST(Utf8, CountsCharactersAndEachStrayByteAsOne) {
    const struct {
        const char* name;
        std::string text;
        std::size_t count;
    } cases[] = {
        {"empty", "", 0},
        {"ascii", "brief.txt", 9},
        {"umlauts", "Grüße", 5},
        {"euro_and_emoji", "€\xF0\x9F\x98\x80", 2},
        {"stray_bytes", "a\xFF\x80z", 4},
        {"cut_at_end", "a\xE2\x82", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharacterCount(c.text), c.count) << c.name;
    }
}

} // namespace
} // namespace kalvero
