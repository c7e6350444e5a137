/*
 * Converts a UTF-8 password to Windows-1252, one byte per character. PasswordBytes takes one
 * sequence at a time; at the first that is malformed or has no byte there, it wipes what it has
 * collected and lets Refuse throw the message that fits.
 */
#include "PasswordEncoding.h"

#include "SecretMemory.h"
#include "Utf8.h"
#include "Windows1252.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kalvero {

namespace {

// The code point of a well-formed sequence.
char32_t CodePointOf(std::string_view character) {
    // Indexed by the sequence's length. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC.
    static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(character.front()) & leadMask[character.size()];
    for (std::size_t i = 1; i < character.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(character[i]) & 0x3Fu);
    }
    return value;
}

// "U+20AC".
std::string CodePoint(std::string_view character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(CodePointOf(character)));
    return text;
}

[[noreturn]] void Refuse(std::string_view rest) {
    if (const std::size_t length = SequenceLength(rest); length > 0) {
        const std::string_view character = rest.substr(0, length);
        // Named by its code point only: the message must not echo any part of the password.
        throw PasswordError(
            "Das Passwort enthält ein Zeichen, das nicht in Windows-1252 darstellbar ist: " +
            CodePoint(character) + ".");
    }
    throw PasswordError("Das Passwort ist kein gültiger UTF-8-Text.");
}

} // namespace

ByteString PasswordBytes(std::string_view utf8) {
    ByteString bytes;
    // No character takes less than one byte, so this is enough and push_back never moves the
    // password to a new buffer.
    bytes.reserve(utf8.size()); // one byte per character
    for (std::size_t at = 0; at < utf8.size();) {
        const std::string_view rest = utf8.substr(at);
        const std::size_t length = SequenceLength(rest);
        const std::optional<std::uint8_t> byte =
            length > 0 ? Windows1252Byte(CodePointOf(rest.substr(0, length))) : std::nullopt;
        if (!byte) {
            // Must come first, as Refuse does not return.
            Wipe(bytes);
            Refuse(rest);
        }
        bytes.push_back(*byte);
        at += length;
    }
    return bytes;
}

} // namespace kalvero
