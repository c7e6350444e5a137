#include "DenseTypes.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>
#include <zlib.h>

namespace kalvero {

namespace {

// Types whose files are compressed or encrypted through and through, as the library names
// them; a name ending in '/' or '.' stands for every type it begins.
constexpr std::string_view DenseTypes[] = {"application/zip",
                                           "application/gzip",
                                           "application/x-gzip",
                                           "application/x-bzip2",
                                           "application/x-xz",
                                           "application/zstd",
                                           "application/x-zstd",
                                           "application/x-lzip",
                                           "application/x-lz4",
                                           "application/x-lzma",
                                           "application/x-lzop",
                                           "application/x-7z-compressed",
                                           "application/x-rar",
                                           "application/vnd.rar",
                                           "application/x-rar-compressed",
                                           "application/java-archive",
                                           "application/x-java-archive",
                                           "application/vnd.android.package-archive",
                                           "application/epub+zip",
                                           "application/vnd.oasis.opendocument.",
                                           "application/vnd.openxmlformats-officedocument.",
                                           "application/vnd.ms-cab-compressed",
                                           "application/x-xar",
                                           "application/x-rpm",
                                           "application/vnd.debian.binary-package",
                                           "application/x-archive",
                                           "application/x-tar",
                                           "application/pdf",
                                           "application/pgp-encrypted",
                                           "application/pgp-keys",
                                           "application/x-apple-diskimage",
                                           "application/x-shockwave-flash",
                                           "application/vnd.ms-opentype",
                                           "application/ogg",
                                           "application/x-executable",
                                           "application/x-sharedlib",
                                           "application/x-pie-executable",
                                           "application/x-mach-binary",
                                           "application/x-object",
                                           "application/x-dosexec",
                                           "application/zlib",
                                           "font/woff",
                                           "font/woff2",
                                           "image/png",
                                           "image/jpeg",
                                           "image/gif",
                                           "image/webp",
                                           "image/heic",
                                           "image/heif",
                                           "image/avif",
                                           "image/jxl",
                                           "image/jp2",
                                           "image/tiff",
                                           "video/",
                                           "audio/mpeg",
                                           "audio/x-mp4a-latm",
                                           "audio/x-hx-aac-adts",
                                           "audio/aac",
                                           "audio/flac",
                                           "audio/x-flac",
                                           "audio/ogg",
                                           "audio/x-wav",
                                           "audio/wav",
                                           "audio/x-m4a",
                                           "audio/mp4",
                                           "audio/x-aiff",
                                           "audio/opus",
                                           "audio/x-ape",
                                           "audio/x-musepack",
                                           "audio/x-wavpack",
                                           "audio/amr",
                                           "audio/webm"};

// Types the library tells by two or three bytes, which one random start of a few bytes in
// ten thousand has: a start too short for the data behind them to bear them out is of none.
constexpr std::string_view TwoByteTypes[] = {"application/zlib",  "application/x-dosexec",
                                             "image/jpeg",        "audio/mpeg",
                                             "audio/x-mp4a-latm", "audio/x-hx-aac-adts"};

bool Among(std::string_view type, std::span<const std::string_view> types) {
    for (const std::string_view listed : types) {
        const bool family = listed.back() == '/' || listed.back() == '.';
        if (family ? type.starts_with(listed) : type == listed) {
            return true;
        }
    }
    return false;
}

bool Begins(std::span<const std::uint8_t> start, std::string_view signature) {
    return start.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), start.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// A zlib stream is told by two header bytes that one random pair in a thousand fits; the
// compressed data behind them inflates without error only where it is real.
bool Inflates(std::span<const std::uint8_t> start) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    std::vector<unsigned char> out(64 * 1024);
    stream.next_in = const_cast<unsigned char*>(start.data());
    stream.avail_in = static_cast<uInt>(start.size());
    int result = Z_OK;
    while (result == Z_OK && stream.avail_in > 0) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
    }
    inflateEnd(&stream);
    // The start ends where the block does: a stream cut off there is no fault.
    return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
}

unsigned Bits(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t count) {
    unsigned value = 0;
    for (std::size_t bit = from; bit < from + count; ++bit) {
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// The length of the MPEG audio frame whose header is at `at`, or nullopt where none is.
std::optional<std::size_t> MpegFrame(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        return std::nullopt;
    }
    const auto header = bytes.subspan(at, 4);
    const unsigned version = Bits(header, 11, 2), layer = Bits(header, 13, 2),
                   rate = Bits(header, 16, 4), sampling = Bits(header, 20, 2);
    if (Bits(header, 0, 11) != 0x7FF || version == 1 || layer == 0 || rate == 0 || rate == 15 ||
        sampling == 3) {
        return std::nullopt;
    }
    static constexpr unsigned kbits[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr unsigned hertz[3] = {44100, 48000, 32000};
    const bool first = version == 3; // MPEG-1; else MPEG-2 or 2.5, at half or a quarter the rate
    const unsigned samplingRate = hertz[sampling] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const unsigned bitRate = kbits[first ? 0 : 1][3 - layer][rate] * 1000;
    const unsigned padding = Bits(header, 22, 1);
    if (layer == 3) { // layer I
        return (12 * bitRate / samplingRate + padding) * 4;
    }
    const unsigned samples = layer == 1 && !first ? 576 : 1152;
    return samples / 8 * bitRate / samplingRate + padding;
}

// Audio streams are told by a frame header of a dozen bits; a real stream has a second frame
// header where the first frame ends.
bool TwoFrames(std::string_view type, std::span<const std::uint8_t> start) {
    if (type == "audio/mpeg") {
        const std::optional<std::size_t> length = MpegFrame(start, 0);
        return length && MpegFrame(start, *length).has_value();
    }
    // The frame length: 13 bits after the 11-bit sync in a LOAS stream, after 30 bits of
    // header in an ADTS one (counting the header).
    const bool loas = type == "audio/x-mp4a-latm";
    const std::size_t header = loas ? 3 : 7;
    if (start.size() < header) {
        return false;
    }
    const std::size_t next = loas ? 3 + Bits(start, 11, 13) : Bits(start, 30, 13);
    if (next < header || next + header > start.size()) {
        return false;
    }
    return loas ? Bits(start.subspan(next), 0, 11) == 0x2B7
                : Bits(start.subspan(next), 0, 12) == 0xFFF;
}

} // namespace

bool DenseOfType(std::string_view type, std::span<const std::uint8_t> start) {
    if (!Among(type, DenseTypes)) {
        return false;
    }
    if (start.size() < ShortestBorneOut && Among(type, TwoByteTypes)) {
        return false;
    }
    if (type == "application/x-executable" || type == "application/x-sharedlib" ||
        type == "application/x-pie-executable" || type == "application/x-object") {
        // Programs of old systems are told by two bytes; those of this one are ELF files.
        return Begins(start, "\x7f"
                             "ELF");
    }
    if (type == "image/jxl") {
        // The bare code stream is told by two bytes, the file by a box of twelve.
        return Begins(start, std::string_view("\0\0\0\x0cJXL \r\n\x87\n", 12));
    }
    if (type.ends_with("gzip")) {
        // Two bytes name it; the third names deflate, the one method there is.
        return start.size() >= 3 && start[2] == 8;
    }
    if (type == "application/zlib") {
        return Inflates(start);
    }
    if (type == "application/x-dosexec") {
        // The library guesses an old DOS program from a few opening bytes that one random
        // start in sixty has; a program of today starts with "MZ".
        return Begins(start, "MZ");
    }
    if (type == "audio/mpeg" && Begins(start, "ID3")) {
        return true; // a tag before the frames
    }
    if (type == "audio/mpeg" || type == "audio/x-mp4a-latm" || type == "audio/x-hx-aac-adts") {
        return TwoFrames(type, start);
    }
    return true;
}

} // namespace kalvero
