// The fast path against the reference functions: single passes, composed tables, the stream
// growth, the colours and whole blocks in both directions.
#include "BlockCoder.h"

#include "Cipher.h"
#include "ComposedPasswordSwirl.h"
#include "KeystreamColours.h"
#include "LaneKernels.h"
#include "PasswordTables.h"
#include "SwirlPass.h"
#include "SwirlTableStack.h"
#include "TableSwirlPass.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvero {
namespace {

// Holds the fast cipher code to slower reference functions by giving both the same random input
// and comparing the bytes. The tests climb from single swirl passes through composed tables, lane
// kernels and colours to whole blocks, so the first failing layer is usually nearest the cause.
// Generators are seeded from constants or from the case's own numbers, so a failing case can be
// repeated. The shared helpers check with ASSERT macros, which leave only the helper: the calling
// test goes on with its next case.
ByteString RandomBytes(std::size_t length, std::mt19937& generator) {
    ByteString bytes(length);
    for (auto& b : bytes) {
        // Keeps the low 8 bits of each draw, one draw per byte, so an added or dropped call
        // changes everything drawn later from the same generator.
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// Encodes and decodes one block with `coder` and compares both with the reference.
void ExpectBlockMatches(BlockCoder& coder, const ByteString& password, std::uint64_t blockNumber,
                        std::size_t length, std::mt19937& generator) {
    const ByteString key = BlockKey(password, blockNumber);
    const ByteString text = RandomBytes(length, generator);
    ByteString out(length);
    coder.Encode(blockNumber, text, out);
    ASSERT_EQ(out, ReferenceEncode(text, key))
        << "encode: length " << length << ", password of " << password.size() << " bytes, block "
        << blockNumber;
    // Decodes the random text itself, not what Encode produced. An error made the same way in both
    // directions would cancel out in a round trip, but it shows here against the reference.
    coder.Decode(blockNumber, text, out);
    ASSERT_EQ(out, ReferenceDecode(text, key))
        << "decode: length " << length << ", password of " << password.size() << " bytes, block "
        << blockNumber;
}

TEST(SwirlPass, OnePassMatchesTheReferenceForEveryKeyByte) {
    std::mt19937 generator(11);
    std::vector<std::size_t> lengths(40);
    // Fills in 1 to 40, so every short length is tried before the picked long ones.
    std::iota(lengths.begin(), lengths.end(), 1);
    for (const std::size_t length : {63, 64, 65, 4355, 4356, 4488, 4489, 10111, 40465}) {
        lengths.push_back(length);
    }
    for (const std::size_t length : lengths) {
        const ByteString text = RandomBytes(length, generator);
        ByteString forward(length);
        ByteString back(length);
        // Every key byte on short texts; on long ones the bytes at the divisor's edges.
        const bool everyByte = length <= 65;
        // On long texts the step of 37 gives 0, 37, 74 and so on up to 222, and each round also
        // runs the five fixed bytes.
        for (int keyByte = 0; keyByte < 256; keyByte += everyByte ? 1 : 37) {
            for (const int k : everyByte ? std::vector<int>{keyByte}
                                         : std::vector<int>{keyByte, 65, 66, 132, 199, 255}) {
                const ByteString key{static_cast<std::uint8_t>(k)};
                // The layout takes the key byte plus one, so the values run from 1 to 256 and key
                // byte 0 gives 1. Bytes 65 and 66 become 66 and 67, where the matrix shape changes
                // abruptly.
                const SwirlPassLayout layout = MakeSwirlPassLayout(length, k + 1);
                ApplySwirlPass(layout, text.data(), forward.data());
                ASSERT_EQ(forward, SwirlEncode(text, key)) << "length " << length << ", byte " << k;
                UndoSwirlPass(layout, text.data(), back.data());
                ASSERT_EQ(back, SwirlDecode(text, key)) << "length " << length << ", byte " << k;
                // Checked one way only: a layout reported as identity must leave the text
                // unchanged, but a pass that happens to move nothing need not be reported.
                if (IsIdentity(layout)) {
                    ASSERT_EQ(forward, text) << "a pass taken as moving nothing moved bytes";
                }
            }
        }
    }
}

// The tiled pass over position tables makes the moves of the plain one, whole tiles or none.
template <typename Index> void ExpectTiledPassMatches(std::size_t length, std::mt19937& generator) {
    std::vector<Index> table(length);
    // A shuffled list of distinct positions shows every misplaced element, where random bytes
    // could hide a swap of two equal values. The largest length used, 40465, still fits 16-bit
    // positions.
    std::iota(table.begin(), table.end(), Index{0});
    std::shuffle(table.begin(), table.end(), generator);
    SecretVector<Index> plain(length);
    SecretVector<Index> tiled(length);
    SecretVector<Index> columns;
    for (int keyByte = 0; keyByte < 256; keyByte += 5) {
        const SwirlPassLayout layout = MakeSwirlPassLayout(length, keyByte + 1);
        ApplySwirlPass(layout, table.data(), plain.data());
        // The same scratch vector serves all 52 key bytes, so whatever one shape leaves in it must
        // not affect the next pass.
        ApplySwirlPassBySquares(layout, table.data(), tiled.data(), columns);
        ASSERT_EQ(tiled, plain) << sizeof(Index) << "-byte positions, length " << length
                                << ", byte " << keyByte;
    }
}

TEST(SwirlPass, TiledPassOverTablesMatchesThePlainOne) {
    std::mt19937 generator(12);
    for (const std::size_t length : {1, 7, 16, 63, 64, 65, 300, 4489, 10111, 40465}) {
        ExpectTiledPassMatches<std::uint16_t>(length, generator);
        ExpectTiledPassMatches<std::uint32_t>(length, generator);
    }
}

template <typename Index>
void ExpectStackMatchesSwirl(const SecretVector<Index>& passwordTable, const ByteString& password,
                             std::mt19937& generator) {
    const std::size_t length = passwordTable.size();
    const ByteString text = RandomBytes(length, generator);
    SwirlTableScratch<Index> scratch;
    SwirlTableStack<Index> stack(passwordTable, scratch);
    // Growing, shrinking and changing digit prefixes, as consecutive and jumping blocks ask,
    // and prefixes whose shallow levels the stack no longer keeps.
    for (const std::string digits : {"", "1", "12", "13", "1", "", "999", "9990", "1000", "99",
                                     "12345", "123", "12399", "1", "12399"}) {
        const SecretVector<Index>& table = stack.TableFor(digits);
        ASSERT_EQ(table.size(), length);
        ByteString swirled(length);
        for (std::size_t k = 0; k < length; ++k) {
            swirled[k] = text[table[k]];
        }
        ByteString key = password;
        key.insert(key.end(), digits.begin(), digits.end());
        ASSERT_EQ(swirled, SwirlEncode(text, key))
            << "length " << length << ", digits '" << digits << "'";
    }
}

TEST(SwirlTableStack, TablesMatchTheSwirlOfPasswordAndDigits) {
    std::mt19937 generator(1);
    const ByteString password = RandomBytes(13, generator);
    // 16-bit positions up to 65536, 32-bit beyond (the stream of a 16379-byte text).
    for (const std::size_t length : {10111, 16379, 777, 1}) {
        const ComposedPasswordSwirl composed = ComposePasswordSwirl(password, length, 1);
        ASSERT_EQ(composed.length, length);
        for (const PositionTable* table : {&composed.text, &composed.stream}) {
            // The position width is known only at run time, so the visitor instantiates the check
            // for whichever vector type the variant holds.
            std::visit([&](const auto& t) { ExpectStackMatchesSwirl(t, password, generator); },
                       *table);
        }
    }
}

TEST(PasswordTables, ComposedOnSeveralThreadsAsOnOne) {
    std::mt19937 generator(2);
    // Long enough to be split among the threads.
    const ByteString password = RandomBytes(1700, generator);
    const ComposedPasswordSwirl one = ComposePasswordSwirl(password, 10111, 1);
    const ComposedPasswordSwirl several = ComposePasswordSwirl(password, 10111, 4);
    // Comparing the variants checks the position width as well as every entry, so a table with
    // equal values in the other width would fail.
    EXPECT_EQ(one.text, several.text);
    EXPECT_EQ(one.stream, several.stream);
}

TEST(PasswordTables, HoldTheLengthsAskedFor) {
    const std::size_t lengths[] = {10111, 5, 10111};
    const PasswordTables tables(ToByteString("pw"), lengths);
    EXPECT_EQ(ByteString(tables.Password().begin(), tables.Password().end()), ToByteString("pw"));
    ASSERT_NE(tables.Find(5), nullptr);
    EXPECT_EQ(tables.Find(5)->length, 5u);
    ASSERT_NE(tables.Find(10111), nullptr);
    EXPECT_EQ(tables.Find(10112), nullptr);
    EXPECT_THROW(PasswordTables(ByteString{}, lengths), std::invalid_argument);
}

// Every build of the lane kernels this processor runs: the portable one always.
std::vector<const LaneKernels*> RunnableKernels() {
    std::vector<const LaneKernels*> kernels{&PortableLaneKernels()};
    // A non-null pointer says only that the AVX2 kernels were built. They are run here only if
    // they were also chosen, so asking for the portable cipher leaves them out of these tests too.
    if (Avx2LaneKernels() != nullptr && &ChosenLaneKernels() == Avx2LaneKernels()) {
        kernels.push_back(Avx2LaneKernels());
    }
    return kernels;
}

// Grows lanes under keys password + digits, lane l with the digits of firstNumber + l, and
// compares every lane with the reference growth.
void ExpectLanesGrowAsReference(const LaneKernels& kernels, const ByteString& password,
                                std::uint64_t firstNumber, std::size_t length) {
    const std::size_t width = kernels.width;
    const std::string firstDigits = std::to_string(firstNumber);
    const std::size_t digitCount = firstDigits.size();
    std::string digits;
    for (std::size_t lane = 0; lane < width; ++lane) {
        const std::string laneDigits = std::to_string(firstNumber + lane);
        // The kernel gets a single digit count for all lanes, so the numbers must not cross a
        // power of ten. Starting at 10, 32 lanes end at 41 and keep two digits.
        ASSERT_EQ(laneDigits.size(), digitCount);
        digits += laneDigits;
    }
    const std::size_t keyLength = password.size() + digitCount;
    // The length GrowStream gives its stream. For a 6-byte password, two digits and length 100 it
    // is 400 + 8 + 51 = 459 bytes per lane.
    const std::size_t finalLength = 4 * length + keyLength + 51;
    ByteString rows(finalLength * width);
    // The password is passed once because all lanes share it, while the digits lie lane after
    // lane, digitCount characters each.
    kernels.grow(LaneGrowth{
        rows.data(), password.data(), password.size(), digits.data(), digitCount,
        static_cast<std::size_t>(StartLength(static_cast<std::int64_t>(keyLength))), finalLength});
    for (std::size_t lane = 0; lane < width; ++lane) {
        ByteString grown(finalLength);
        for (std::size_t n = 0; n < finalLength; ++n) {
            // The lanes are interleaved: byte n of every lane lies in row n. With 16 lanes, byte 2
            // of lane 3 is at 2 * 16 + 3 = 35.
            grown[n] = rows[n * width + lane];
        }
        ASSERT_EQ(grown, GrowStream(BlockKey(password, firstNumber + lane),
                                    static_cast<std::int64_t>(length), {}))
            << width << " lanes, lane " << lane << ", key of " << keyLength << " bytes, length "
            << length;
    }
}

TEST(LaneKernels, GrowthMatchesGrowStream) {
    std::mt19937 generator(21);
    std::vector<ByteString> passwords;
    // Every start length, doubled keys included.
    for (std::size_t length = 1; length <= 20; ++length) {
        passwords.push_back(RandomBytes(length, generator));
    }
    // Passwords that force long parity runs, and a long one whose samples start late.
    passwords.push_back(ByteString(6, 0));
    passwords.push_back(ByteString(1, 255));
    passwords.push_back(ByteString(9, 1));
    passwords.push_back(RandomBytes(300, generator));
    for (const LaneKernels* kernels : RunnableKernels()) {
        for (const ByteString& password : passwords) {
            for (const std::size_t length : {0, 1, 7, 100, 10111}) {
                if (password.size() > 64 && length > 100) {
                    continue; // the reference takes K samples per step
                }
                ExpectLanesGrowAsReference(*kernels, password, 10, length);
            }
        }
        // Here 13 of the 14 key bytes are digits that differ between lanes in their last places,
        // and the number needs more than 32 bits.
        ExpectLanesGrowAsReference(*kernels, ToByteString("a"), 1000000000000, 2000);
    }
}

template <typename Index>
void ExpectGatherMatches(const LaneKernels& kernels, std::size_t length, std::size_t tableCount) {
    // Table counts stay below 8, so every pair of length and count has its own seed.
    std::mt19937 generator(static_cast<std::uint32_t>(length * 8 + tableCount));
    const std::size_t width = kernels.width;
    const ByteString cut = RandomBytes(length * width, generator);
    // Tables taken by runs of lanes, as runs of ten block numbers would.
    std::vector<std::vector<Index>> tables(tableCount, std::vector<Index>(length));
    std::vector<const Index*> tablePointers;
    for (auto& table : tables) {
        std::iota(table.begin(), table.end(), Index{0});
        std::shuffle(table.begin(), table.end(), generator);
        // The pointers stay valid because neither the outer vector nor a table is resized after
        // this.
        tablePointers.push_back(table.data());
    }
    std::vector<std::uint8_t> groups(width);
    for (std::size_t lane = 0; lane < width; ++lane) {
        // Gives neighbouring lanes the same table. With 16 lanes and 3 tables, lanes 0 to 5 take
        // table 0, lanes 6 to 10 table 1 and lanes 11 to 15 table 2.
        groups[lane] = static_cast<std::uint8_t>(lane * tableCount / width);
    }
    // Rounds the row length up to a multiple of the lane count: at 16 lanes, 17 bytes take a
    // stride of 32. Only the first length bytes of a row are compared.
    const std::size_t stride = (length + width - 1) / width * width;
    ByteString out(stride * width);
    // Leaves the last lane unused, so the kernel has to cope with a partly filled set. The output
    // still has room for every lane.
    const std::size_t used = width - 1;
    const LaneGather<Index> gather{cut.data(), length, tablePointers.data(), groups.data(),
                                   tableCount, used,   out.data(),           stride};
    if constexpr (sizeof(Index) == 2) {
        kernels.gather16(gather);
    } else {
        kernels.gather32(gather);
    }
    for (std::size_t lane = 0; lane < used; ++lane) {
        for (std::size_t i = 0; i < length; ++i) {
            // The gather also transposes: the input holds one row per position, the output one row
            // per lane. The table picks the input row, and the lane stays the same.
            ASSERT_EQ(out[lane * stride + i], cut[tables[groups[lane]][i] * width + lane])
                << width << " lanes, lane " << lane << ", position " << i << ", " << tableCount
                << " tables";
        }
    }
}

// One to four tables, as lanes of one digit count have, and more.
TEST(LaneKernels, GatherTakesEachLaneThroughItsTable) {
    for (const LaneKernels* kernels : RunnableKernels()) {
        for (const std::size_t tableCount : {1, 2, 3, 4, 5}) {
            for (const std::size_t length : {1, 15, 16, 17, 33, 40465}) {
                ExpectGatherMatches<std::uint16_t>(*kernels, length, tableCount);
            }
            // 70000 positions cannot be held in 16 bits, so cutting an index short would fetch
            // wrong bytes.
            ExpectGatherMatches<std::uint32_t>(*kernels, 70000, tableCount);
        }
    }
}

TEST(LaneKernels, PortableWhenAskedOrWithoutAvx2) {
    const bool portableAsked = std::getenv("KALVERO_PORTABLE_CIPHER") != nullptr;
    // Nothing is claimed about the choice when AVX2 kernels exist and portable was not asked for,
    // since that depends on the processor. The variable counts as set whatever its value.
    if (portableAsked || Avx2LaneKernels() == nullptr) {
        EXPECT_EQ(&ChosenLaneKernels(), &PortableLaneKernels());
    }
    EXPECT_EQ(PortableLaneKernels().width, 16u);
    if (Avx2LaneKernels() != nullptr) {
        EXPECT_EQ(Avx2LaneKernels()->width, 32u);
    }
}

TEST(KeystreamColours, MatchWhatMakeKeystreamReports) {
    std::mt19937 generator(31);
    for (std::int64_t keyLength = 1; keyLength <= 9; ++keyLength) {
        const ByteString key = RandomBytes(static_cast<std::size_t>(keyLength), generator);
        for (std::int64_t length = 0; length <= 16; ++length) {
            std::vector<Colour> seen;
            MakeKeystream(key, length, [&seen](const Colour& c) { seen.push_back(c); });
            // KeystreamColours gets no key bytes, only the two lengths, so the match also shows
            // that the key's content has no influence on the colours.
            ASSERT_EQ(KeystreamColours(keyLength, length), seen)
                << "key of " << keyLength << " bytes, length " << length;
        }
    }
    std::vector<Colour> seen;
    MakeKeystream(RandomBytes(14, generator), 10111,
                  [&seen](const Colour& c) { seen.push_back(c); });
    EXPECT_EQ(KeystreamColours(14, 10111), seen);
}

TEST(BlockCoder, EdgeLengthsAndDigitChanges) {
    std::mt19937 generator(41);
    const ByteString password = RandomBytes(12, generator);
    // One coder serves all the lengths and numbers, so tables kept from earlier blocks are in play
    // throughout.
    BlockCoder coder(password);
    const std::vector<std::size_t> lengths{1,    2,    3,    4,    5,    6,     7,    8,
                                           9,    23,   24,   25,   99,   100,   101,  1088,
                                           4355, 4356, 4488, 4489, 4490, 10110, 10111};
    const std::vector<std::uint64_t> numbers{1,   9,         10,         99,
                                             100, 999999999, 1000000000, 1000000000000};
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        // Every length with two block numbers, the numbers taking turns.
        for (const std::size_t pick : {c, c + 3}) {
            ExpectBlockMatches(coder, password, numbers[pick % numbers.size()], lengths[c],
                               generator);
        }
    }
}

TEST(BlockCoder, RandomBlocksUnderRandomPasswords) {
    std::mt19937 generator(51);
    std::uniform_int_distribution<std::size_t> passwordLength(1, 300);
    std::uniform_int_distribution<std::size_t> blockLength(1, 10111);
    std::uniform_int_distribution<std::uint64_t> number(1, 1000000000);
    for (int round = 0; round < 24; ++round) {
        const ByteString password = RandomBytes(passwordLength(generator), generator);
        BlockCoder coder(password);
        // The reference costs length times key length; keep each case modest.
        const std::size_t length =
            std::min(blockLength(generator), std::size_t{120000} / (password.size() + 10));
        ExpectBlockMatches(coder, password, number(generator), length, generator);
        // Brings the number into 1 to 1000, so short digit strings are met as well; the added one
        // keeps out block number 0, which the coder refuses.
        ExpectBlockMatches(coder, password, number(generator) % 1000 + 1, length, generator);
    }
}

TEST(BlockCoder, LongPasswordWithEveryByteValue) {
    std::mt19937 generator(61);
    ByteString password(300);
    std::iota(password.begin(), password.begin() + 256, 0);
    // The last 44 bytes repeat the values 200 to 243, so the password holds every byte value at
    // least once and some twice, in shuffled order.
    std::iota(password.begin() + 256, password.end(), 200);
    std::shuffle(password.begin(), password.end(), generator);
    BlockCoder coder(password);
    ExpectBlockMatches(coder, password, 10111, 10111, generator);
    ExpectBlockMatches(coder, password, 7, 301, generator);
}

TEST(BlockCoder, SixtyFourKibibytePassword) {
    std::mt19937 generator(71);
    const ByteString password = RandomBytes(65536, generator);
    BlockCoder coder(password);
    // The reference's cost grows with text length times key length, and the key has 65539 bytes
    // here, so only tiny texts are affordable.
    for (const std::size_t length : {1, 9}) {
        ExpectBlockMatches(coder, password, 123, length, generator);
    }
}

TEST(BlockCoder, ConsecutiveAndJumpingBlockNumbers) {
    std::mt19937 generator(81);
    const ByteString password = RandomBytes(5, generator);
    BlockCoder coder(password);
    std::vector<std::uint64_t> numbers(115);
    // Counting from 1 to 115 crosses from one digit to two and from two to three; the jumps
    // appended below also go back to fewer digits.
    std::iota(numbers.begin(), numbers.end(), 1);
    for (const std::uint64_t n :
         {1000ULL, 999ULL, 1001ULL, 10ULL, 100000ULL, 99999ULL, 1ULL, 1000000000000ULL}) {
        numbers.push_back(n);
    }
    for (const std::uint64_t n : numbers) {
        ExpectBlockMatches(coder, password, n, 97, generator);
    }
}

TEST(BlockCoder, TextsLongerThanABlock) {
    std::mt19937 generator(111);
    const ByteString password = RandomBytes(4, generator);
    BlockCoder coder(password);
    // Past 16378 bytes the working stream needs 32-bit positions, past 65536 the text too.
    for (const std::size_t length : {16378, 16379, 65537}) {
        ExpectBlockMatches(coder, password, 8, length, generator);
    }
}

TEST(BlockCoder, ManyLengthsThroughOneCoder) {
    std::mt19937 generator(91);
    const ByteString password = RandomBytes(9, generator);
    BlockCoder coder(password);
    // More lengths than the coder keeps tables for, taking turns.
    for (int round = 0; round < 3; ++round) {
        // Length 31 comes back after a different length each time, so its tables must be right
        // whether they were kept or built again.
        for (const std::size_t length : {500, 31, 2000, 31}) {
            ExpectBlockMatches(coder, password, 42 + round, length, generator);
        }
    }
}

// One coder through passwords of many lengths in turn: each codes as if the coder were new,
// with nothing of the one before in its tables or scratch (a longer one takes new pages).
TEST(BlockCoder, ChangedPasswordCodesAsAFreshCoder) {
    std::mt19937 generator(121);
    const ByteString first = RandomBytes(6, generator);
    BlockCoder coder(first);
    ExpectBlockMatches(coder, first, 1, 10111, generator);
    for (const std::size_t passwordLength : {6, 1, 20, 300, 3, 5000, 14}) {
        const ByteString password = RandomBytes(passwordLength, generator);
        coder.ChangePassword(password);
        ExpectBlockMatches(coder, password, 1, 10111, generator);
        ExpectBlockMatches(coder, password, 19, 77, generator);
    }
}

TEST(BlockCoder, CodesInPlace) {
    std::mt19937 generator(101);
    const ByteString password = RandomBytes(12, generator);
    BlockCoder coder(password);
    const ByteString plain = RandomBytes(10111, generator);
    ByteString bytes = plain;
    // Input and output are the same buffer, so a coder that wrote output before it had read all it
    // needs would spoil its own input. The copy in plain is what the results are checked against.
    coder.Encode(3, bytes, bytes);
    EXPECT_EQ(bytes, ReferenceEncode(plain, BlockKey(password, 3)));
    coder.Decode(3, bytes, bytes);
    EXPECT_EQ(bytes, plain);
}

// Runs of consecutive blocks through coders that share one set-up: every block as the
// reference codes it alone.
struct RunCase {
    std::size_t passwordLength;
    std::uint64_t firstNumber;
    std::size_t blocks;
    std::size_t length;     // of every block but the last
    std::size_t lastLength; // of the last block
};

class BlockCoderRuns : public testing::TestWithParam<RunCase> {};

TEST_P(BlockCoderRuns, MatchTheReferenceBlockByBlock) {
    const RunCase run = GetParam();
    std::mt19937 generator(static_cast<std::uint32_t>(run.firstNumber * 131 + run.blocks));
    const ByteString password = RandomBytes(run.passwordLength, generator);
    // Only the common length is prepared. A last block of another length, such as 999 after blocks
    // of 1000, has no entry in the shared tables and must still be coded correctly.
    const std::size_t lengths[] = {run.length};
    const auto tables = std::make_shared<const PasswordTables>(password, lengths);
    std::vector<ByteString> texts;
    for (std::size_t b = 0; b < run.blocks; ++b) {
        texts.push_back(RandomBytes(b + 1 == run.blocks ? run.lastLength : run.length, generator));
    }
    std::vector<ByteString> outs(texts.size());
    std::vector<BlockCoder::Block> blocks;
    for (std::size_t b = 0; b < texts.size(); ++b) {
        // Sized before the pair is made, since results are read back from outs and an output of
        // the wrong length is refused. Neither vector may be resized once blocks refers to its
        // buffers.
        outs[b].resize(texts[b].size());
        blocks.push_back({texts[b], outs[b]});
    }
    // Two coders on the same tables, the second after the first has coded.
    for (int pass = 0; pass < 2; ++pass) {
        BlockCoder coder(tables);
        // The digit count may change within a run: 20 blocks from 999999990 end at 1000000009,
        // going from nine digits to ten. Blocks 18 to 49 meet four different leading digits.
        coder.EncodeRun(run.firstNumber, blocks);
        for (std::size_t b = 0; b < texts.size(); ++b) {
            ASSERT_EQ(outs[b], ReferenceEncode(texts[b], BlockKey(password, run.firstNumber + b)))
                << "encode, block " << run.firstNumber + b;
        }
        // Decodes the original texts into the same outputs, so the encoded bytes must be fully
        // overwritten.
        coder.DecodeRun(run.firstNumber, blocks);
        for (std::size_t b = 0; b < texts.size(); ++b) {
            ASSERT_EQ(outs[b], ReferenceDecode(texts[b], BlockKey(password, run.firstNumber + b)))
                << "decode, block " << run.firstNumber + b;
        }
    }
}

// A change of password: the coded blocks decoded under the old password and encoded under a
// new one of another length, by one coder holding both, into other bytes and in place.
TEST_P(BlockCoderRuns, RecodeAsTheReferenceDecodesThenEncodes) {
    const RunCase run = GetParam();
    std::mt19937 generator(static_cast<std::uint32_t>(run.firstNumber * 137 + run.blocks));
    const ByteString password = RandomBytes(run.passwordLength, generator);
    // Longer and shorter keys than the old one: the scratch sized for one serves the other.
    for (const std::size_t newLength : {run.passwordLength + 7, std::size_t{1}}) {
        const ByteString newPassword = RandomBytes(newLength, generator);
        const std::size_t lengths[] = {run.length};
        BlockCoder coder(std::make_shared<const PasswordTables>(password, lengths),
                         std::make_shared<const PasswordTables>(newPassword, lengths));
        std::vector<ByteString> plains;
        std::vector<ByteString> coded;
        for (std::size_t b = 0; b < run.blocks; ++b) {
            plains.push_back(
                RandomBytes(b + 1 == run.blocks ? run.lastLength : run.length, generator));
            coded.push_back(ReferenceEncode(plains[b], BlockKey(password, run.firstNumber + b)));
        }
        for (const bool inPlace : {false, true}) {
            std::vector<ByteString> outs = coded;
            std::vector<BlockCoder::Block> blocks;
            for (std::size_t b = 0; b < coded.size(); ++b) {
                if (!inPlace) {
                    std::fill(outs[b].begin(), outs[b].end(), 0);
                }
                blocks.push_back({inPlace ? outs[b] : coded[b], outs[b]});
            }
            coder.RecodeRun(run.firstNumber, blocks);
            for (std::size_t b = 0; b < coded.size(); ++b) {
                ASSERT_EQ(outs[b],
                          ReferenceEncode(plains[b], BlockKey(newPassword, run.firstNumber + b)))
                    << (inPlace ? "in place" : "apart") << ", new password of " << newLength
                    << " bytes, block " << run.firstNumber + b;
            }
        }
    }
}

// Across the digit counts of block keys (9 to 10, 99 to 100), short and long passwords, runs
// longer than the blocks grown at once, lanes over one to four runs of ten, and a short last
// block.
INSTANTIATE_TEST_SUITE_P(Runs, BlockCoderRuns,
                         testing::Values(RunCase{1, 1, 1, 10111, 10111},
                                         RunCase{1, 1, 40, 1000, 999}, RunCase{1, 5, 12, 10111, 37},
                                         RunCase{4, 95, 9, 300, 300}, RunCase{12, 1, 70, 500, 3},
                                         RunCase{12, 990, 35, 10111, 10111},
                                         RunCase{5, 999999990, 20, 64, 1},
                                         RunCase{40, 17, 33, 2000, 2000}, RunCase{2, 123, 3, 7, 5},
                                         RunCase{3, 18, 32, 300, 300}));

TEST(BlockCoder, RefusesWhatNoBlockIs) {
    EXPECT_THROW(BlockCoder(ByteString{}), std::invalid_argument);
    BlockCoder coder(ToByteString("pw"));
    ByteString text(10, 1);
    ByteString out(10);
    ByteString shortOut(9);
    ByteString empty;
    EXPECT_THROW(coder.Encode(0, text, out), std::invalid_argument);
    EXPECT_THROW(coder.Encode(1, empty, empty), std::invalid_argument);
    EXPECT_THROW(coder.Decode(1, text, shortOut), std::invalid_argument);
    // A change of password needs the new password's tables.
    const BlockCoder::Block block{text, out};
    EXPECT_THROW(coder.RecodeRun(1, std::span(&block, 1)), std::logic_error);
    const auto tables =
        std::make_shared<const PasswordTables>(ToByteString("pw"), std::span<const std::size_t>{});
    EXPECT_THROW(BlockCoder(tables, nullptr), std::invalid_argument);
    // Only a coder's own set-up is its to change; an empty password is none.
    BlockCoder shared(tables);
    EXPECT_THROW(shared.ChangePassword(ToByteString("x")), std::logic_error);
    EXPECT_THROW(coder.ChangePassword(empty), std::invalid_argument);
}

} // namespace
} // namespace kalvero
