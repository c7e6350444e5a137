#include "PasswordEncoding.h"

#include "Utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <system_error>
#include <vector>

namespace kalvero {

namespace {

class Converter {
  public:
    Converter() : handle_(iconv_open("WINDOWS-1252", "UTF-8")) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::system_error(errno, std::generic_category(),
                                    "no converter from UTF-8 to Windows-1252");
        }
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    iconv_t Handle() const { return handle_; }

  private:
    iconv_t handle_;
};

// "U+20AC".
std::string CodePoint(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character.front());
    static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t value = lead & leadMask[character.size()];
    for (std::size_t i = 1; i < character.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(character[i]) & 0x3Fu);
    }
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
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
    const Converter converter;
    // One byte per character, so the output is never longer than the input.
    std::vector<char> output(utf8.size());
    char* in = const_cast<char*>(utf8.data()); // iconv's signature wants it; it does not write
    std::size_t inLeft = utf8.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    while (inLeft > 0) {
        if (iconv(converter.Handle(), &in, &inLeft, &out, &outLeft) ==
            static_cast<std::size_t>(-1)) {
            // EILSEQ: a character without a Windows-1252 form, or a broken sequence;
            // EINVAL: a sequence cut off at the end.
            Refuse(std::string_view(in, inLeft));
        }
    }
    return ByteString(output.data(), out);
}

} // namespace kalvero
