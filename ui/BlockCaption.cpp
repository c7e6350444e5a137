/*
 * Turns bytes into a caption one at a time, each giving exactly one UTF-16 unit, and stops at the
 * first zero, line break or full caption.
 */
#include "BlockCaption.h"

#include "Windows1252.h"

#include <optional>

namespace kalvero {

namespace {

char16_t Shown(std::uint8_t byte) {
    if (byte < 0x20 || byte == 0x7F || byte == 0xAD) {
        return CaptionPlaceholder;
    }
    // Every character of the code page lies in the Basic Multilingual Plane.
    const std::optional<char32_t> character = Windows1252Character(byte);
    return character ? static_cast<char16_t>(*character) : CaptionPlaceholder;
}

} // namespace

QString BlockCaption(std::span<const std::uint8_t> bytes) {
    QString caption;
    caption.reserve(std::min<qsizetype>(static_cast<qsizetype>(bytes.size()), CaptionLimit));
    for (const std::uint8_t byte : bytes) {
        // Checked before appending, so the caption ends at exactly CaptionLimit characters and
        // empty input gives an empty string.
        if (byte == 0 || byte == '\n' || byte == '\r' || caption.size() == CaptionLimit) {
            break;
        }
        caption.append(QChar(Shown(byte)));
    }
    return caption;
}

} // namespace kalvero
