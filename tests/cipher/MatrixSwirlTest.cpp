// Both directions of the matrix swirl: a 16-byte pass traced by hand, the rotations, and round
// trips.
#include "SwirlDecode.h"
#include "SwirlEncode.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace kalvero {
namespace {

ByteString Bytes(std::string_view text) {
    return ToByteString(text);
}

// The seed is fixed and the standard defines mt19937's sequence, so a failing length or key fails
// again on the next run. The cast keeps the low eight bits of each draw.
ByteString RandomBytes(std::size_t length, unsigned seed) {
    std::mt19937 generator(seed);
    ByteString bytes(length);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// A single key byte k makes one pass with pass value k + 1.
ByteString KeyForPass(std::int32_t passValue) {
    // passValue has to lie in 1..256: 1 gives key byte 0 and 256 gives 255. Beyond that the cast
    // wraps, so 257 would again mean a pass of 1.
    return ByteString{static_cast<std::uint8_t>(passValue - 1)};
}

// The coded text is the five rotated columns of the next test written one after the other: PAFK,
// LBG, HMC, NDI, JOE. Decoding is held against a literal as well, so an error made alike in both
// directions cannot cancel out.
TEST(MatrixSwirl, SixteenBytePassTracedByHandBothWays) {
    const ByteString key = KeyForPass(101);
    EXPECT_EQ(SwirlEncode(Bytes("ABCDEFGHIJKLMNOP"), key), Bytes("PAFKLBGHMCNDIJOE"));
    EXPECT_EQ(SwirlDecode(Bytes("PAFKLBGHMCNDIJOE"), key), Bytes("ABCDEFGHIJKLMNOP"));
}

TEST(MatrixSwirl, SixteenBytePassColumnByColumn) {
    // Sixteen bytes over five columns make three full rows and a tail of one, so the first column
    // has four bytes and the others three.
    const MatrixShape shape = MatrixGeometry(16, 101);
    ColumnTable columns = SplitColumns(Bytes("ABCDEFGHIJKLMNOP"), shape);
    EXPECT_EQ(columns,
              (ColumnTable{Bytes("AFKP"), Bytes("BGL"), Bytes("CHM"), Bytes("DIN"), Bytes("EJO")}));
    // The amount is reduced by each column's own length: 101 mod 4 = 1 turns AFKP right into PAFK,
    // while 101 mod 3 = 2 turns BGL left into LBG and CHM right into HMC.
    RotateColumns(columns, 101);
    EXPECT_EQ(columns,
              (ColumnTable{Bytes("PAFK"), Bytes("LBG"), Bytes("HMC"), Bytes("NDI"), Bytes("JOE")}));
    UnrotateColumns(columns, 101);
    EXPECT_EQ(JoinRows(shape, columns), Bytes("ABCDEFGHIJKLMNOP"));
}

TEST(MatrixSwirl, RotationDirectionAlternatesByColumnNumber) {
    // 7 mod 5 = 2: odd-numbered columns go right, even-numbered left, and back again.
    ColumnTable columns{Bytes("ABCDE"), Bytes("ABCDE"), Bytes("ABCDE")};
    RotateColumns(columns, 7);
    EXPECT_EQ(columns, (ColumnTable{Bytes("DEABC"), Bytes("CDEAB"), Bytes("DEABC")}));
    ColumnTable back{Bytes("DEABC"), Bytes("CDEAB")};
    UnrotateColumns(back, 7);
    EXPECT_EQ(back, (ColumnTable{Bytes("ABCDE"), Bytes("ABCDE")}));
}

// 10 mod 5 = 0, the case where a rotation in either direction has to move nothing.
TEST(MatrixSwirl, AmountZeroLeavesColumnsOfEitherParity) {
    ColumnTable columns{Bytes("ABCDE"), Bytes("VWXYZ")};
    RotateColumns(columns, 10);
    EXPECT_EQ(columns, (ColumnTable{Bytes("ABCDE"), Bytes("VWXYZ")}));
}

TEST(MatrixSwirl, SingleRowPassesLeaveTheText) {
    const ByteString shortText = Bytes("xyz");
    for (int k = 0; k < 256; ++k) {
        const ByteString key{static_cast<std::uint8_t>(k)};
        EXPECT_EQ(SwirlEncode(Bytes("q"), key), Bytes("q"));
        EXPECT_EQ(SwirlEncode(shortText, key), shortText);
        EXPECT_EQ(SwirlDecode(shortText, key), shortText);
    }
    // These pass values lie 67 apart, and at 4400 bytes each must leave the block as it is,
    // although the text is far longer than the short ones above.
    const ByteString block = RandomBytes(4400, 1);
    for (std::int32_t a : {66, 133, 200}) {
        EXPECT_EQ(SwirlEncode(block, KeyForPass(a)), block) << "a = " << a;
    }
    EXPECT_EQ(SwirlEncode(Bytes("ABCD"), KeyForPass(1)), Bytes("ABCD"));
}

// In two columns the text is AC and BD. 2 mod 2 = 0, so neither column turns, and reading them one
// after the other is what gives ACBD.
TEST(MatrixSwirl, FourBytesUnderAnEvenPassValueSwapTheMiddle) {
    EXPECT_EQ(SwirlEncode(Bytes("ABCD"), KeyForPass(2)), Bytes("ACBD"));
    EXPECT_EQ(SwirlDecode(Bytes("ACBD"), KeyForPass(2)), Bytes("ABCD"));
}

// Both keys hold the same three bytes, so a result that depended only on their set or sum would
// fail here. The second check shows that passes undone in the wrong order do not restore the text.
TEST(MatrixSwirl, KeyOrderMatters) {
    const ByteString text = RandomBytes(500, 2);
    const ByteString forward = Bytes("k3y");
    const ByteString reversed = Bytes("y3k");
    EXPECT_NE(SwirlEncode(text, forward), SwirlEncode(text, reversed));
    EXPECT_NE(SwirlDecode(SwirlEncode(text, forward), reversed), text);
}

// An empty key makes no pass, so the text comes back unchanged; an empty text stays empty whatever
// the key.
TEST(MatrixSwirl, EmptyTextAndEmptyKeyAreDefined) {
    EXPECT_EQ(SwirlEncode({}, Bytes("key")), ByteString{});
    EXPECT_EQ(SwirlDecode({}, Bytes("key")), ByteString{});
    EXPECT_EQ(SwirlEncode(Bytes("text"), {}), Bytes("text"));
    EXPECT_EQ(SwirlDecode(Bytes("text"), {}), Bytes("text"));
}

// The first text has five bytes where the shape holds four, and the first table has one column
// where the shape wants two.
TEST(MatrixSwirl, SplitAndJoinRefuseAShapeThatDoesNotFit) {
    EXPECT_THROW(SplitColumns(Bytes("ABCDE"), MatrixShape{2, 2, 0}), std::invalid_argument);
    EXPECT_THROW(JoinRows(MatrixShape{2, 2, 0}, ColumnTable{Bytes("AB")}), std::invalid_argument);
    // Lengths that add up, but a tail as long as a column: no shape the geometry gives.
    EXPECT_THROW(SplitColumns(Bytes("ABCDEF"), MatrixShape{2, 2, 2}), std::invalid_argument);
    EXPECT_THROW(JoinRows(MatrixShape{2, 2, 2}, ColumnTable{Bytes("ABC"), Bytes("ABC")}),
                 std::invalid_argument);
}

// Lengths around the geometry's edges, and the longest text the keystream swirls.
const std::vector<std::size_t> EdgeLengths = [] {
    // Each square stands beside the length just below it, 4355 and 4356 = 66 * 66, 4488 and 4489 =
    // 67 * 67; the last entry is 40465.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 200; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n : {4355u, 4356u, 4488u, 4489u, 10110u, 10111u, 4u * 10111u + 21u}) {
        lengths.push_back(n);
    }
    return lengths;
}();

TEST(MatrixSwirl, DecodeUndoesEncodeUnderEverySingleKeyByte) {
    for (const std::size_t length : EdgeLengths) {
        const ByteString text = RandomBytes(length, static_cast<unsigned>(length));
        for (int k = 0; k < 256; ++k) {
            const ByteString key{static_cast<std::uint8_t>(k)};
            const ByteString coded = SwirlEncode(text, key);
            ASSERT_EQ(SwirlDecode(coded, key), text) << "L = " << length << ", key byte " << k;
            // The other order shows that decoding loses nothing either, so both functions are
            // one-to-one on texts of this length.
            ASSERT_EQ(SwirlEncode(SwirlDecode(text, key), key), text);
        }
    }
}

TEST(MatrixSwirl, DecodeUndoesEncodeUnderLongerKeys) {
    const std::vector<ByteString> keys{Bytes("ab"),           Bytes("passwort1"),
                                       Bytes("zzzzzzzzzzzz"), ByteString{0, 255, 0, 255, 1},
                                       RandomBytes(40, 3),    Bytes("Kalvero123456")};
    for (const std::size_t length : EdgeLengths) {
        const ByteString text = RandomBytes(length, static_cast<unsigned>(length) + 7);
        for (const ByteString& key : keys) {
            ASSERT_EQ(SwirlDecode(SwirlEncode(text, key), key), text) << "L = " << length;
        }
    }
}

// A round trip would also succeed if coding changed byte values and decoding changed them back.
// Comparing the sorted bytes rules that out.
TEST(MatrixSwirl, OnlyPermutes) {
    for (const std::size_t length : {1u, 17u, 4356u, 10111u}) {
        ByteString text = RandomBytes(length, 9);
        // A third of the text is zeros, 5 of 17 bytes for example, so that many equal bytes have
        // to keep their number too.
        std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length / 3), 0);
        ByteString coded = SwirlEncode(text, Bytes("schl\xFC"
                                                   "ssel42"));
        ASSERT_EQ(coded.size(), text.size());
        std::sort(text.begin(), text.end());
        std::sort(coded.begin(), coded.end());
        EXPECT_EQ(coded, text) << "L = " << length;
    }
}

// Key bytes 0 and 255 make passes of 1 and 256. Coding that did nothing would survive the round
// trip, so the block must also differ from its coded form.
TEST(MatrixSwirl, FullBlockMovesBytesUnderTheExtremePassValues) {
    const ByteString block = RandomBytes(10111, 4);
    for (int k : {0, 255}) {
        const ByteString key{static_cast<std::uint8_t>(k)};
        const ByteString coded = SwirlEncode(block, key);
        EXPECT_NE(coded, block);
        EXPECT_EQ(SwirlDecode(coded, key), block);
    }
}

} // namespace
} // namespace kalvero
