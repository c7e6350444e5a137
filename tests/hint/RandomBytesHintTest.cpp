// The random-bytes hint: entropy figures, the judgement on typical file starts, files, and the
// decoded start of a coded file.
#include "RandomBytesHint.h"

#include "BlockCoder.h"
#include "BlockCoding.h"
#include "ByteEntropy.h"
#include "DefaultPassword.h"
#include "ShortText.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kalvero;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The generator's output is fixed by the C++ standard, so a seed gives the same bytes on every run
// and a failure can be repeated. Two calls with one seed agree as far as the shorter result
// reaches; callers that need different bytes must pass different seeds.
Bytes RandomBytes(std::size_t length, unsigned seed = 7) {
    std::mt19937 generator(seed);
    Bytes bytes(length);
    for (auto& byte : bytes) {
        // The cast keeps the low eight bits of each 32-bit number.
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// Repeats a line of 60 bytes and cuts the last copy to fit: Text(20) is "Lieber Hans, wir seh".
// The line is plain ASCII, so no cut can split a character and make the text invalid UTF-8.
Bytes Text(std::size_t length) {
    const std::string line = "Lieber Hans, wir sehen uns morgen um acht am alten Bahnhof.\n";
    Bytes bytes;
    while (bytes.size() < length) {
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(length);
    return bytes;
}

// A known format's signature in front of dense bytes, as compressed or encrypted data have.
Bytes Signed(const std::string& signature, std::size_t length) {
    // The signature counts towards `length` and must not be longer, or the unsigned subtraction
    // below wraps round to a huge size. The dense rest comes from the default seed, so two starts
    // of this kind differ in their openings and not in the kind of data behind them.
    Bytes bytes(signature.begin(), signature.end());
    const Bytes rest = RandomBytes(length - signature.size());
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// A plain literal ends at its first zero byte here, so cases that contain zeros pass a string_view
// with an explicit length.
Bytes Of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Frames of a stream, each `header` followed by dense bytes up to `length` in all, as audio
// streams and a zlib stream of stored blocks are laid out.
Bytes Frames(const std::function<Bytes(std::size_t)>& header, std::size_t length, std::size_t total,
             const Bytes& before = {}) {
    // `before` counts towards `total`, and the last frame is cut off wherever `total` ends. With
    // 417-byte frames and 10111 bytes, 24 frames fill 10008 bytes and the 25th keeps 103.
    Bytes bytes = before;
    unsigned seed = 1;
    while (bytes.size() < total) {
        // The header is told the length of the whole frame, itself included, and must not be
        // longer than that. Filling up the remainder puts the next header exactly `length` bytes
        // after this one, where a reader following the length fields looks for it.
        Bytes frame = header(length);
        // A new seed for each frame keeps the contents from repeating; with equal frames the
        // headers would not be the only regular thing in the data.
        const Bytes rest = RandomBytes(length - frame.size(), ++seed);
        frame.insert(frame.end(), rest.begin(), rest.end());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    bytes.resize(total);
    return bytes;
}

// MPEG-1 layer III at 128 kbit/s and 44.1 kHz: 417 bytes a frame.
Bytes MpegHeader(std::size_t) {
    // The length argument is unused because this format has no length field: the frame size
    // follows from the rates, 144 * 128000 / 44100, rounded down to 417. Frames must therefore be
    // called with 417, or the next header is not where this one implies.
    return {0xff, 0xfb, 0x90, 0x44};
}

Bytes AdtsHeader(std::size_t length) {
    // The frame length, header included, is a 13-bit field spread over three bytes: two bits, then
    // eight, then three. For 300 they are 0, 37 and 4, giving the bytes 0x80, 0x25 and 0x9f. A
    // length of 8192 or more would spill into the neighbouring bits.
    return {0xff,
            0xf1,
            0x50,
            static_cast<std::uint8_t>(0x80 | (length >> 11)),
            static_cast<std::uint8_t>(length >> 3),
            static_cast<std::uint8_t>(((length & 7) << 5) | 0x1f),
            0xfc};
}

Bytes LoasHeader(std::size_t length) {
    // This length field leaves out the three header bytes. A frame of 300 has 297 = 0x129 bytes of
    // payload, written as 0xe1 0x29; the field has 13 bits, so the payload must stay below 8192.
    const std::size_t payload = length - 3;
    return {0x56, static_cast<std::uint8_t>(0xe0 | (payload >> 8)),
            static_cast<std::uint8_t>(payload)};
}

// A stored block of a deflate stream (not the last), as zlib writes incompressible data.
Bytes StoredBlock(std::size_t length) {
    // Five bytes go to the header: the block type, the data length with its low byte first, and
    // the complement of that length. A block of 4000 holds 3995 = 0x0f9b bytes, so the header is
    // 00 9b 0f 64 f0. The length has 16 bits, which limits the data to 65535 bytes.
    const std::size_t data = length - 5;
    return {0x00, static_cast<std::uint8_t>(data), static_cast<std::uint8_t>(data >> 8),
            static_cast<std::uint8_t>(~data), static_cast<std::uint8_t>(~data >> 8)};
}

// The process number keeps test processes that run at the same time from overwriting each other's
// files. The caller removes the file.
std::string TemporaryPath(const char* name) {
    return ::testing::TempDir() + "hint-" + std::to_string(getpid()) + "-" + name;
}

} // namespace

TEST(ByteEntropy, CountsBitsPerByte) {
    Bytes every(256);
    for (std::size_t i = 0; i < every.size(); ++i) {
        every[i] = static_cast<std::uint8_t>(i);
    }
    // 256 values, once each, need log2(256) = 8 bits, the most a byte can have.
    EXPECT_DOUBLE_EQ(ByteEntropy(every), 8.0);
    EXPECT_DOUBLE_EQ(ByteEntropy(Bytes(1000, 'a')), 0.0);
    EXPECT_DOUBLE_EQ(ByteEntropy(Bytes{'a', 'b', 'a', 'b'}), 1.0);
    // With no bytes there are no frequencies to divide; the result must be a plain zero and not
    // NaN.
    EXPECT_DOUBLE_EQ(ByteEntropy(Bytes{}), 0.0);
}

TEST(RandomByteEntropy, MatchesWhatRandomBytesHave) {
    // A short sample cannot reach 8 bits: 32 bytes hold at most 32 different values, so at most
    // log2(32) = 5 bits. The expected figure therefore depends on the length, and it is compared
    // with the mean of 40 samples because a single one scatters.
    for (const std::size_t length : {32u, 100u, 1000u, 10111u}) {
        double sum = 0;
        constexpr int samples = 40;
        for (int seed = 0; seed < samples; ++seed) {
            sum += ByteEntropy(RandomBytes(length, static_cast<unsigned>(seed)));
        }
        EXPECT_NEAR(sum / samples, RandomByteEntropy(length), 0.05) << length;
    }
    // Even a whole block stays slightly below 8 bits, since its byte counts are uneven by chance:
    // the loss is about 255 / (2 * 10111 * ln 2) = 0.018 bits.
    EXPECT_LT(RandomByteEntropy(10111), 8.0);
    EXPECT_GT(RandomByteEntropy(10111), 7.95);
}

struct Start {
    const char* name;
    Bytes bytes;
    // The verdict expected, not where the bytes come from: 31 random bytes are expected to give
    // false in one test, and three letters true in another.
    bool random;
};

TEST(LooksLikeRandomBytes, JudgesTypicalStarts) {
    // Signatures with zero bytes are built with an explicit length, as the zeros would otherwise
    // end them early. The signed starts have the same dense bytes behind them, so their verdicts
    // hang on the opening alone.
    const std::vector<Start> starts = {
        {"random block", RandomBytes(10111), true},
        {"random, 100 bytes", RandomBytes(100), true},
        {"random, shorter than judged", RandomBytes(31), false},
        // Opening bytes the file-type library takes for an old DOS program.
        {"random, starting as a DOS program would", Signed("\xb8\x0c\x04\x3f", 10111), true},
        {"random, a DOS jump first", Signed("\xeb\x30\xec\x10", 10111), true},
        {"text", Text(10111), false},
        {"short text", Text(40), false},
        {"zero bytes", Bytes(10111, 0), false},
        {"gzip", Signed(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10), 10111), false},
        {"PNG", Signed(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 10111), false},
        {"PDF", Signed("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", 10111), false},
        // A local file header naming "a.bin", deflated.
        {"zip",
         Signed(std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\x96\x75\x99\x5d\xb8\xa6\xcf\x21"
                            "\x2a\x4e\x00\x00\x20\x4e\x00\x00\x05\x00\x00\x00a.bin",
                            35),
                10111),
         false},
    };
    for (const Start& start : starts) {
        EXPECT_EQ(LooksLikeRandomBytes(start.bytes), start.random) << start.name;
    }
}

// The file-type library names a type for about two random blocks in a thousand from two to four
// opening bytes; at the entropy of random bytes only a compressed, encrypted or media type with
// its weak signature borne out counts.
TEST(LooksLikeRandomBytes, CountsOnlyDenseTypesBorneOutByTheirData) {
    // The same kind of opening appears on both sides: one MPEG header before random bytes still
    // counts as random, while headers that recur every 417 bytes do not. The zlib pair works
    // alike, with stored blocks whose lengths and complements agree.
    const std::vector<Start> starts = {
        {"a text format's opening (HP-GL)", Signed("\x4e\x50", 10111), true},
        {"an armoured key's opening", Signed("\x85\x02", 10111), true},
        {"a disk image's boot mark", Signed("\xaa\x5a", 10111), true},
        {"a MIDI system message", Signed("\xf0\x6e\xf7", 10111), true},
        {"a zlib header before random bytes", Signed("\x78\x9c", 10111), true},
        {"gzip's two bytes without deflate", Signed(std::string("\x1f\x8b\x00", 3), 10111), true},
        {"one audio frame header", Signed("\xff\xfb\x90\x44", 10111), true},
        {"one LOAS sync", Signed("\x56\xe1", 10111), true},
        {"one ADTS sync", Signed("\xff\xf1", 10111), true},
        {"zlib of incompressible data", Frames(StoredBlock, 4000, 10111, {0x78, 0x01}), false},
        {"MPEG audio frames", Frames(MpegHeader, 417, 10111), false},
        {"MPEG audio after a tag",
         Frames(MpegHeader, 417, 10111, Of(std::string_view("ID3\x04\0\0\0\0\0\0", 10))), false},
        {"ADTS frames", Frames(AdtsHeader, 300, 10111), false},
        {"LOAS frames", Frames(LoasHeader, 300, 10111), false},
    };
    for (const Start& start : starts) {
        EXPECT_EQ(LooksLikeRandomBytes(start.bytes), start.random) << start.name;
    }
}

// A decoded start too short for its entropy fits only as text or a dense type: random bytes of
// a few bytes pass as text rarely, and one of one to three bytes cannot be told at all.
TEST(StartLooksLikeRandomBytes, JudgesShortStartsByTheirText) {
    // True also stands for "cannot be told", hence the one and three letters; an empty start gives
    // false. The Windows-1252 literal is split before its "e" because a hex escape takes in every
    // hex digit that follows.
    const std::vector<Start> starts = {
        {"nothing at all", {}, false},
        {"one letter", Of("a"), true},
        {"three letters", Of("ja\n"), true},
        {"a PIN", Of("4711"), false},
        {"a word", Of("geheim"), false},
        {"a note", Of("Milch kaufen\n"), false},
        {"umlauts", Of("Grüße\r\n"), false},
        {"a date and a number", Of("12.03.2026 +49-30"), false},
        {"a line of a password list", Of("mail: xQ7#bT9!\r\n"), false},
        {"printable but not words, 8 bytes", Of("xQ7#bT9!"), true},
        {"Windows-1252 umlauts",
         Of("Gr\xfc\xdf"
            "e\n"),
         true},
        {"invalid UTF-8", Of("Hallo \xff\xfe Welt, wie geht's?"), true},
        {"control characters", Of(std::string_view("Hallo\0Welt\x01", 12)), true},
        {"a lone carriage return", Of("Hallo\rWelt"), true},
        {"random, 4 bytes", RandomBytes(4), true},
        {"random, 8 bytes", RandomBytes(8), true},
        {"random, 16 bytes", RandomBytes(16), true},
        {"random, 31 bytes", RandomBytes(31), true},
        {"an empty gzip file",
         Of(std::string_view("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20)), false},
        {"a zlib header, too short to bear out", Signed("\x78\x9c", 12), true},
        {"random, 32 bytes", RandomBytes(32), true},
        {"text, 32 bytes", Text(32), false},
    };
    // One judge serves all the cases, so a verdict must not depend on the starts judged before it.
    const RandomBytesJudge judge;
    for (const Start& start : starts) {
        EXPECT_EQ(judge.StartLooksLikeRandomBytes(start.bytes), start.random) << start.name;
    }
}

// What a typo costs a short file: the share of random starts that read as text shrinks by
// about a factor of five a byte, from one in 500 at 4 bytes.
TEST(ReadsAsText, LetsFewRandomShortStartsPass) {
    // The limits leave some room above the expected counts: one in 500 makes 200 of 100000 at 4
    // bytes, against 300 allowed, and a fifth of that, 40, at 5 bytes, against 60.
    const struct {
        std::size_t length;
        int most; // of 100000
    } cases[] = {{4, 300}, {5, 60}, {6, 12}, {8, 2}, {12, 2}, {15, 2}, {16, 5}, {24, 1}};
    for (const auto& c : cases) {
        int passed = 0;
        // The seeds are fixed, so the count is the same on every run and the limit cannot fail by
        // chance.
        for (unsigned seed = 0; seed < 100000; ++seed) {
            passed += ReadsAsText(RandomBytes(c.length, seed)) ? 1 : 0;
        }
        EXPECT_LE(passed, c.most) << c.length << " bytes";
    }
}

TEST(FileLooksLikeRandomBytes, ReadsTheFirstBlockOfARegularFileOnly) {
    const std::string random = TemporaryPath("random");
    const std::string text = TemporaryPath("text");
    for (const auto& [path, bytes] :
         {std::pair{random, RandomBytes(50000)}, std::pair{text, Text(50000)}}) {
        // The stream is a temporary, destroyed at the end of this statement; that flushes and
        // closes the file before it is read below.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(FileLooksLikeRandomBytes(random));
    EXPECT_FALSE(FileLooksLikeRandomBytes(text));
    // A file that cannot be opened gives false, not an exception.
    EXPECT_FALSE(FileLooksLikeRandomBytes(TemporaryPath("missing")));
    // A FIFO without a writer is not waited for.
    const std::string fifo = TemporaryPath("fifo");
    // Opening a FIFO for reading normally blocks until a writer comes, so a mistake here would
    // show as a test that hangs.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileLooksLikeRandomBytes(fifo));
    for (const std::string& path : {random, text, fifo}) {
        std::remove(path.c_str());
    }
}

// The question after a run is asked after a decode into a file of its own only: coded bytes look
// random by design, and what was written directly cannot be read back.
TEST(DecodedOutputLooksLikeRandomBytes, AsksOnlyAfterADecodeIntoAFileOfItsOwn) {
    const std::string random = TemporaryPath("decoded-random");
    const std::string text = TemporaryPath("decoded-text");
    for (const auto& [path, bytes] :
         {std::pair{random, RandomBytes(5000)}, std::pair{text, Text(5000)}}) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // The first case is the only one expected to ask; each of the others changes one thing in it.
    // Direct writing and encoding are tried on the same random file, so their false comes from the
    // arguments and not from the bytes.
    const struct {
        Direction direction;
        bool writtenDirectly;
        const std::string& path;
        bool asked;
    } cases[] = {
        {Direction::Decode, false, random, true},
        {Direction::Decode, false, text, false},
        {Direction::Decode, true, random, false},
        {Direction::Encode, false, random, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodedOutputLooksLikeRandomBytes(c.direction, c.writtenDirectly, c.path),
                  c.asked)
            << (c.direction == Direction::Decode ? "decode to " : "encode to ") << c.path
            << (c.writtenDirectly ? ", written directly" : "");
    }
    for (const std::string& path : {random, text}) {
        std::remove(path.c_str());
    }
}

namespace {

// Codes the first block only; any bytes of `plain` beyond BlockSize would stay zero in the result.
Bytes Coded(const Bytes& plain, const std::string& password) {
    BlockCoder coder(ByteString(password.begin(), password.end()));
    Bytes coded(plain.size());
    // The block number is part of the key, so the start of a file must be coded as block 1 to
    // decode as one. The minimum is needed because taking more than a span holds is undefined.
    coder.Encode(1, std::span(plain).first(std::min<std::size_t>(plain.size(), BlockSize)),
                 std::span(coded).first(std::min<std::size_t>(plain.size(), BlockSize)));
    return coded;
}

ByteString Password(const char* text) {
    return ByteString(text, text + std::char_traits<char>::length(text));
}

} // namespace

TEST(DecodedStartLooksLikeRandomBytes, TellsAWrongPasswordByTheDecodedStart) {
    const ByteString defaultPassword = DefaultPassword();
    struct Case {
        const char* name;
        Bytes coded;
        // The password for decoding, which may differ from the one `coded` was made with.
        const char* password;
        bool random;
    };
    // True does not prove a wrong password: three letters and random contents give it with the
    // right one too, because only the decoded bytes are judged.
    const std::vector<Case> cases = {
        {"text, the right password", Coded(Text(10111), "geheim"), "geheim", false},
        {"text, one letter off", Coded(Text(10111), "geheim"), "geheIm", true},
        {"text, a password one letter longer", Coded(Text(10111), "geheim"), "geheimx", true},
        {"short text, a wrong password", Coded(Text(200), "geheim"), "falsch", true},
        {"short text, the right password", Coded(Text(20), "geheim"), "geheim", false},
        {"short text, one letter off", Coded(Text(20), "geheim"), "geheIm", true},
        {"three letters, the right password", Coded(Text(3), "geheim"), "geheim", true},
        {"random bytes before coding", Coded(RandomBytes(10111), "geheim"), "geheim", true},
        {"an empty password is the default one",
         Coded(Text(10111), std::string(defaultPassword.begin(), defaultPassword.end())), "",
         false},
        {"nothing at all", Bytes{}, "geheim", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodedStartLooksLikeRandomBytes(c.coded, Password(c.password)), c.random)
            << c.name;
    }
}

TEST(CodedStart, ReadsTheFirstBlockAndLeavesTheOffsetWhereItWas) {
    const std::string path = TemporaryPath("coded");
    // Three blocks, so that reading past the first would show in the comparison below.
    const Bytes bytes = RandomBytes(3 * 10111);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const int file = open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // An offset inside the first block catches two mistakes: reading from the current position
    // would return the wrong bytes, and a plain read from the start would leave the offset at the
    // block's end.
    ASSERT_EQ(lseek(file, 5000, SEEK_SET), 5000);
    const std::optional<ByteString> start = CodedStart(file);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, ByteString(bytes.begin(), bytes.begin() + BlockSize));
    EXPECT_EQ(lseek(file, 0, SEEK_CUR), 5000);
    close(file);

    const std::string fifo = TemporaryPath("coded-fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With O_NONBLOCK the open returns at once although nobody writes to the FIFO.
    const int pipe = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    // A pipe has no offset to read at, and bytes taken from it cannot be put back for a later
    // reader, so it yields no start.
    EXPECT_FALSE(CodedStart(pipe));
    close(pipe);
    for (const std::string& name : {path, fifo}) {
        std::remove(name.c_str());
    }
}
