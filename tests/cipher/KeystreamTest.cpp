// The keystream generator and the mod-256 mixing: start lengths, growth, colours, parity rule.
#include "Keystream.h"

#include "KeystreamMixing.h"

#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <vector>

namespace kalvero {
namespace {

// Checks the keystream generator and its byte-wise mixing against worked values and against
// properties that must hold for any key. A key is repeated to a start length, grown into a long
// stream under a parity rule, and reduced to a keystream as long as the text; mixing then adds or
// subtracts it modulo 256. The colour callback reports the phases of that work, and tests that
// don't need it pass an empty one.
ByteString Bytes(std::string_view text) {
    return ToByteString(text);
}

TEST(KeystreamMixing, ModularSumsAndDifferences) {
    struct Row {
        std::int32_t a, b, sum, difference;
    };
    // 200 + 100 = 300 wraps to 44, and 10 - 20 = -10 wraps to 246, so results always land in 0 to
    // 255.
    for (const Row& r :
         {Row{200, 100, 44, 100}, Row{255, 1, 0, 254}, Row{255, 255, 254, 0}, Row{0, 0, 0, 0},
          Row{10, 20, 30, 246}, Row{0, 255, 255, 1}, Row{7, 7, 14, 0}}) {
        EXPECT_EQ(AddMod256(r.a, r.b), r.sum) << r.a << " + " << r.b;
        EXPECT_EQ(SubMod256(r.a, r.b), r.difference) << r.a << " - " << r.b;
    }
}

TEST(KeystreamMixing, SubtractUndoesAddAndIgnoresExtraKeystream) {
    std::mt19937 generator(5);
    for (std::size_t length : {1u, 2u, 255u, 10111u}) {
        ByteString text(length);
        // Three bytes more than the text needs; the result must take its length from the text.
        ByteString keystream(length + 3);
        for (auto& b : text) {
            b = static_cast<std::uint8_t>(generator());
        }
        for (auto& b : keystream) {
            b = static_cast<std::uint8_t>(generator());
        }
        text[0] = 0;
        const ByteString added = AddKeystream(keystream, text);
        ASSERT_EQ(added.size(), length);
        EXPECT_EQ(SubtractKeystream(keystream, added), text);
        // Undoing must work in both orders, since adding to a subtracted text is a separate path
        // through the wrap at 256.
        EXPECT_EQ(AddKeystream(keystream, SubtractKeystream(keystream, text)), text);
    }
    // Text minus keystream, not the other way round.
    EXPECT_EQ(SubtractKeystream(ByteString{20}, ByteString{10}), ByteString{246});
    // 255 + 1 wraps to 0, and the spare 9 is ignored.
    EXPECT_EQ(AddKeystream(ByteString{255, 9}, ByteString{1}), ByteString{0});
}

TEST(KeystreamMixing, EmptyTextAndShortKeystream) {
    EXPECT_EQ(AddKeystream({}, {}), ByteString{});
    // A keystream shorter than the text is refused rather than repeated or padded.
    EXPECT_THROW(AddKeystream(ByteString{1}, ByteString{1, 2}), std::invalid_argument);
    EXPECT_THROW(SubtractKeystream({}, ByteString{1}), std::invalid_argument);
}

TEST(Keystream, StartLengthDoublesShortKeys) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> rows{
        {1, 8}, {2, 8}, {3, 12}, {4, 8}, {5, 10}, {6, 6}, {7, 7}, {150, 150}};
    // Three bytes grow to 12 although a 6-byte key stays at 6, so the rule is not simply to double
    // until 6 is reached.
    for (const auto& [keyLength, startLength] : rows) {
        EXPECT_EQ(StartLength(keyLength), startLength) << "K = " << keyLength;
        // The grown stream starts with the key repeated to that length.
        const ByteString key(static_cast<std::size_t>(keyLength), 'k');
        const ByteString stream = GrowStream(key, 0, {});
        EXPECT_EQ(ByteString(stream.begin(), stream.begin() + startLength),
                  ByteString(static_cast<std::size_t>(startLength), 'k'));
    }
}

TEST(Keystream, StreamAndKeystreamLengths) {
    for (const std::string_view keyText : {"k1", "pass1", "sechs6", "a-longer-key-12"}) {
        const ByteString key = Bytes(keyText);
        const auto k = static_cast<std::int64_t>(key.size());
        for (std::int64_t length : {0, 1, 2, 10111}) {
            // For a 6-byte key and a full text of 10111 this is 40444 + 6 + 51 = 40501. Length 0
            // still grows a stream, though its keystream is empty.
            EXPECT_EQ(static_cast<std::int64_t>(GrowStream(key, length, {}).size()),
                      4 * length + k + 51);
            EXPECT_EQ(static_cast<std::int64_t>(MakeKeystream(key, length, {}).size()), length);
        }
    }
}

TEST(Keystream, GrowthBytesDoNotDependOnTheLength) {
    const ByteString key = Bytes("block7");
    const ByteString shortStream = GrowStream(key, 3, {});
    const ByteString longStream = GrowStream(key, 500, {});
    // The short stream has 12 + 6 + 51 = 69 bytes and must be the start of the 2057-byte one: the
    // text length decides where growth stops, not what it appends.
    EXPECT_TRUE(std::equal(shortStream.begin(), shortStream.end(), longStream.begin()));
}

TEST(Keystream, SameKeyAndLengthGiveTheSameKeystream) {
    const ByteString key = Bytes("geheim12");
    EXPECT_EQ(MakeKeystream(key, 777, {}), MakeKeystream(key, 777, {}));
    EXPECT_NE(MakeKeystream(key, 777, {}), MakeKeystream(Bytes("geheim13"), 777, {}));
}

TEST(Keystream, SampleSumCountsOnlyPositionsBeyondTheKey) {
    // A 2-byte key samples positions 1 and 1 + N div 2; the second first counts at N = 24.
    ByteString stream(23, 1);
    // At 23 bytes the second sample is position 12, already past the 2-byte key, yet it is not
    // counted; at 24 bytes it moves to 13 and is. Lying past the key is therefore not enough.
    EXPECT_EQ(SampleSum(stream, 2), 0);
    stream.push_back(1);
    stream[12] = 200; // position 13
    EXPECT_EQ(SampleSum(stream, 2), 200);
    // Position 1 never counts; the sum wraps modulo 256.
    ByteString wide(400, 100);
    // Were position 1 counted, the sum would be 377 mod 256 = 121 instead of 44.
    wide[0] = 77;
    EXPECT_EQ(SampleSum(wide, 4), (3 * 100) % 256); // positions 1, 101, 201, 301
    EXPECT_THROW(SampleSum(ByteString(3, 0), 4), std::invalid_argument);
}

TEST(Keystream, ParityRuleAdjustsLongRuns) {
    struct Row {
        const char* what;
        std::vector<std::int32_t> values;
        std::vector<std::int32_t> appended;
    };
    // The sixth even or eighth odd value in a row is raised by one. In the last row the raised 0
    // must not count as odd: otherwise the seventh 1 would be changed, not the eighth.
    const std::vector<Row> rows{
        {"sixth even raised", {2, 4, 6, 8, 10, 12, 14}, {2, 4, 6, 8, 10, 13, 14}},
        {"eighth odd raised", {1, 3, 5, 7, 9, 11, 13, 15, 17}, {1, 3, 5, 7, 9, 11, 13, 16, 17}},
        {"255 becomes 0", {1, 1, 1, 1, 1, 1, 1, 255}, {1, 1, 1, 1, 1, 1, 1, 0}},
        {"runs restart after an adjustment",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"a value of the other parity breaks the run",
         {2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2},
         {2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 3}},
        {"an adjusted even starts no odd run",
         {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
         {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
    };
    for (const Row& row : rows) {
        // The run counts live here between calls, so each sequence needs a fresh object and its
        // values in order.
        ParityRuns runs;
        std::vector<std::int32_t> appended;
        for (std::int32_t v : row.values) {
            appended.push_back(ApplyParityRule(v, runs));
        }
        EXPECT_EQ(appended, row.appended) << row.what;
    }
}

TEST(Keystream, GrownStreamHasNoOverlongRuns) {
    // An all-zero key makes every first window value odd; the rule must break the runs.
    const ByteString stream = GrowStream(ByteString(6, 0), 2000, {});
    int even = 0;
    int odd = 0;
    // Starts behind the key, whose six zeros would already count as a run of evens.
    for (std::size_t p = 6; p < stream.size(); ++p) {
        (stream[p] % 2 == 0 ? even : odd) += 1;
        (stream[p] % 2 == 0 ? odd : even) = 0;
        // One more than the five evens a run can keep: a raised eighth odd turns even without
        // being counted and can stand before them. Likewise a raised even plus seven odds makes 8.
        ASSERT_LE(even, 6) << "position " << p;
        ASSERT_LE(odd, 8) << "position " << p;
    }
}

TEST(Keystream, ColourPhases) {
    struct Row {
        const char* what;
        ByteString key;
        std::int64_t length;
        std::vector<Colour> colours;
    };
    // Growth reports a colour on passing L, 2 * L and 3 * L. An 8-byte key with L = 3 starts
    // beyond 3 and 6, so only 9 is passed. With L = 5 both 10 and 15 are, and the repeated Red is
    // kept as two reports.
    const std::vector<Row> rows{
        {"full block", Bytes("passw1"), 10111, {Red, Maroon, Red, Maroon, Grey, Silver}},
        {"one byte skips the growth changes", Bytes("ab1"), 1, {Red, Grey, Silver}},
        {"empty text", Bytes("ab1"), 0, {Red, Grey, Silver}},
        {"only 3 * L is passed", Bytes("abcdefg1"), 3, {Red, Maroon, Grey, Silver}},
        {"2 * L and 3 * L are passed", Bytes("abcdefg1"), 5, {Red, Red, Maroon, Grey, Silver}},
    };
    for (const Row& row : rows) {
        std::vector<Colour> seen;
        MakeKeystream(row.key, row.length, [&seen](const Colour& c) { seen.push_back(c); });
        EXPECT_EQ(seen, row.colours) << row.what;
    }
}

TEST(Keystream, RefusesAnEmptyKeyOrNegativeLength) {
    EXPECT_THROW(MakeKeystream({}, 10, {}), std::invalid_argument);
    EXPECT_THROW(MakeKeystream(Bytes("k"), -1, {}), std::invalid_argument);
    EXPECT_THROW(GrowStream({}, 10, {}), std::invalid_argument);
}

} // namespace
} // namespace kalvero
