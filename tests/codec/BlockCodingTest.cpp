/*
 * Pins down the key of each block and the coding of a single block, without any files. Keys are
 * compared with written-out values, the BlockCoder with the slower reference functions, and the
 * colours announced for a block with the keystream generated from its key. The last test shows a
 * consequence of how keys are formed: different passwords can share a key.
 */
#include "BlockCoding.h"

#include "BlockCoder.h"
#include "Keystream.h"
#include "RecordingObserver.h"
#include "ReferenceBlock.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace kalvero {
namespace {

using testing::PatternBytes;
using testing::RecordingObserver;

TEST(BlockKey, IsThePasswordFollowedByTheBlockNumbersDigits) {
    // The number is appended in plain decimal without padding or separator, so keys grow with it.
    // 2147483647 is the largest signed 32-bit value, and the case after it would turn negative in
    // such a type.
    const struct {
        std::int64_t number;
        const char* key;
    } cases[] = {
        {1, "geheim1"},
        {9, "geheim9"},
        {10, "geheim10"},
        {99, "geheim99"},
        {100, "geheim100"},
        {123, "geheim123"},
        {1000, "geheim1000"},
        {2147483647, "geheim2147483647"},
        // Past the 32-bit range the number keeps counting instead of wrapping.
        {2147483648, "geheim2147483648"},
        {10000000000, "geheim10000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlockKey(ToByteString("geheim"), c.number), ToByteString(c.key)) << c.number;
    }
}

TEST(BlockKey, GrowsByOneByteAtEveryPowerOfTen) {
    const ByteString password = ToByteString("pw");
    for (std::int64_t power = 10; power <= 1000000000000; power *= 10) {
        // The number below a power of ten has one digit less: 99 gives "pw99" with four bytes, 100
        // gives "pw100" with five.
        EXPECT_EQ(BlockKey(password, power).size(), BlockKey(password, power - 1).size() + 1)
            << power;
    }
}

// The run's fast coder against the reference functions, in both directions, for a short and a
// full block and block numbers whose keys differ in length.
TEST(BlockCoding, EncodeIsSwirlThenKeystreamAndDecodeUndoesIt) {
    const ByteString password = ToByteString("schluessel");
    // One coder serves all numbers, lengths and both directions, so anything left over from an
    // earlier block would show in a later result.
    BlockCoder coder(password);
    for (const std::int64_t number : {3, 10, 1234}) {
        for (const std::size_t length : {std::size_t{777}, std::size_t{BlockSize}}) {
            const ByteString key = BlockKey(password, number);
            const ByteString plain = PatternBytes(length, static_cast<std::uint32_t>(number));
            ByteString coded(length);
            coder.Encode(static_cast<std::uint64_t>(number), plain, coded);
            EXPECT_EQ(coded, ReferenceEncode(plain, key)) << number << " " << length;

            ByteString decoded(length);
            coder.Decode(static_cast<std::uint64_t>(number), coded, decoded);
            EXPECT_EQ(decoded, plain) << number << " " << length;
        }
    }
}

TEST(BlockColours, AreBlackBeforeTheKeystreamsWhenEncodingAndAfterThemWhenDecoding) {
    const std::string black = RecordingObserver::ColourReport(Black);
    // Colours are compared as report texts, which keeps a failed comparison readable.
    const auto reports = [](const std::vector<Colour>& colours) {
        std::vector<std::string> texts;
        for (const Colour& c : colours) {
            texts.push_back(RecordingObserver::ColourReport(c));
        }
        return texts;
    };
    for (const char* password : {"a", "farbe", "ein recht langes passwort"}) {
        for (const std::int64_t number : {1, 12, 100000}) {
            for (const std::size_t length :
                 {std::size_t{1}, std::size_t{3}, std::size_t{500}, std::size_t{BlockSize}}) {
                // With the long password the key has at least 26 bytes, so the lengths 1 and 3
                // cover blocks shorter than their key.
                const ByteString key = BlockKey(ToByteString(password), number);
                std::vector<std::string> keystream;
                MakeKeystream(key, static_cast<std::int64_t>(length), [&](const Colour& c) {
                    keystream.push_back(RecordingObserver::ColourReport(c));
                });
                std::vector<std::string> encoding{black};
                encoding.insert(encoding.end(), keystream.begin(), keystream.end());
                std::vector<std::string> decoding = keystream;
                decoding.push_back(black);
                // BlockColours gets just the key's length, not the key, yet must match the
                // keystream made from the key itself: the colours depend on the two lengths alone.
                EXPECT_EQ(reports(BlockColours(Direction::Encode, key.size(), length)), encoding)
                    << password << " " << number << " " << length;
                EXPECT_EQ(reports(BlockColours(Direction::Decode, key.size(), length)), decoding)
                    << password << " " << number << " " << length;
            }
        }
    }
}

// The key does not mark where the password ends.
TEST(BlockCoding, PasswordWithDigitOneAtBlockTwoCodesLikeThePasswordAtBlockTwelve) {
    // Both calls end up with the key "P12", once as "P1" + "2" and once as "P" + "12", so equal
    // text gives equal bytes.
    const ByteString text = PatternBytes(1234, 7);
    BlockCoder withOne(ToByteString("P1"));
    BlockCoder without(ToByteString("P"));
    ByteString a(text.size());
    ByteString b(text.size());
    withOne.Encode(2, text, a);
    without.Encode(12, text, b);
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace kalvero
