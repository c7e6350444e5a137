#include "VisibleText.h"

#include "Utf8.h"

#include <cstdio>

namespace kalvero {

namespace {

unsigned char At(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

std::string Escaped(const char* format, unsigned byte) {
    char text[8];
    std::snprintf(text, sizeof text, format, byte);
    return text;
}

} // namespace

std::string VisibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = At(text, i);
        const std::size_t length = SequenceLength(text.substr(i));
        if (length == 0) {
            shown += Escaped("\\x%02x", byte);
            ++i;
        } else if (byte == '\n') {
            shown += "\\n";
            ++i;
        } else if (byte == '\r') {
            shown += "\\r";
            ++i;
        } else if (byte == '\t') {
            shown += "\\t";
            ++i;
        } else if (byte == '\\') {
            shown += "\\\\";
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += Escaped("\\%03o", byte);
            ++i;
        } else if (byte == 0xC2 && At(text, i + 1) <= 0x9F) {
            // U+0080..U+009F: an 8-bit terminal command such as CSI.
            shown += Escaped("\\x%02x", byte) + Escaped("\\x%02x", At(text, i + 1));
            i += 2;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}

std::string Quoted(std::string_view text) {
    std::string shown = VisibleText(text);
    // A quotation mark inside the name would seem to end it.
    for (const std::string_view mark : {"„", "“"}) {
        for (auto at = shown.find(mark); at != std::string::npos;
             at = shown.find(mark, at + mark.size() + 1)) {
            shown.insert(at, 1, '\\');
        }
    }
    return "„" + shown + "“";
}

} // namespace kalvero
