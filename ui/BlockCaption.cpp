#include "BlockCaption.h"

#include <array>

namespace kalvero {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the bytes it leaves unused.
constexpr std::array<char16_t, 32> HighControls = {
    u'\u20AC', 0,         u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,         u'\u017D', 0,
    0,         u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,         u'\u017E', u'\u0178',
};

char16_t Shown(std::uint8_t byte) {
    if (byte < 0x20 || byte == 0x7F || byte == 0xAD) {
        return CaptionPlaceholder;
    }
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t mapped = HighControls[byte - 0x80];
        return mapped != 0 ? mapped : CaptionPlaceholder;
    }
    return byte; // ASCII and Latin-1 agree with Windows-1252 here
}

} // namespace

QString BlockCaption(std::span<const std::uint8_t> bytes) {
    QString caption;
    caption.reserve(std::min<qsizetype>(static_cast<qsizetype>(bytes.size()), CaptionLimit));
    for (const std::uint8_t byte : bytes) {
        if (byte == 0 || byte == '\n' || byte == '\r' || caption.size() == CaptionLimit) {
            break;
        }
        caption.append(QChar(Shown(byte)));
    }
    return caption;
}

} // namespace kalvero
