#include "BlockCoding.h"

#include "Keystream.h"
#include "KeystreamMixing.h"
#include "RecordingObserver.h"
#include "SwirlEncode.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace kalvero {
namespace {

using testing::PatternBytes;
using testing::RecordingObserver;

TEST(BlockKey, IsThePasswordFollowedByTheBlockNumbersDigits) {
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
        EXPECT_EQ(BlockKey(password, power).size(), BlockKey(password, power - 1).size() + 1)
            << power;
    }
}

TEST(CodeBlock, EncodeIsSwirlThenKeystreamAndDecodeUndoesIt) {
    const ByteString key = BlockKey(ToByteString("schluessel"), 3);
    const ByteString plain = PatternBytes(777);
    RecordingObserver observer;
    const CodedBlock encoded = CodeBlock(Direction::Encode, key, plain, observer);
    EXPECT_EQ(encoded.sourceText, plain);
    EXPECT_EQ(encoded.codedText,
              AddKeystream(MakeKeystream(key, 777, {}), SwirlEncode(plain, key)));

    const CodedBlock decoded = CodeBlock(Direction::Decode, key, encoded.codedText, observer);
    EXPECT_EQ(decoded.sourceText, plain);
    EXPECT_EQ(decoded.codedText, encoded.codedText);
}

TEST(CodeBlock, SetsBlackBeforeTheKeystreamWhenEncodingAndAfterItWhenDecoding) {
    const ByteString key = BlockKey(ToByteString("farbe"), 1);
    std::vector<std::string> keystreamColours;
    MakeKeystream(key, 500, [&](const Colour& c) {
        keystreamColours.push_back(RecordingObserver::ColourReport(c));
    });
    ASSERT_FALSE(keystreamColours.empty());
    const std::string black = RecordingObserver::ColourReport(Black);

    RecordingObserver encoding;
    CodeBlock(Direction::Encode, key, PatternBytes(500), encoding);
    std::vector<std::string> expected{black};
    expected.insert(expected.end(), keystreamColours.begin(), keystreamColours.end());
    EXPECT_EQ(encoding.reports, expected);

    RecordingObserver decoding;
    CodeBlock(Direction::Decode, key, PatternBytes(500), decoding);
    expected.assign(keystreamColours.begin(), keystreamColours.end());
    expected.push_back(black);
    EXPECT_EQ(decoding.reports, expected);
}

// The key does not mark where the password ends.
TEST(CodeBlock, PasswordWithDigitOneAtBlockTwoCodesLikeThePasswordAtBlockTwelve) {
    const ByteString text = PatternBytes(1234, 7);
    RecordingObserver observer;
    const CodedBlock a =
        CodeBlock(Direction::Encode, BlockKey(ToByteString("P1"), 2), text, observer);
    const CodedBlock b =
        CodeBlock(Direction::Encode, BlockKey(ToByteString("P"), 12), text, observer);
    EXPECT_EQ(a.codedText, b.codedText);
}

} // namespace
} // namespace kalvero
