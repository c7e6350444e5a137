// Arbitrary bytes as a file name in messages: what VisibleText makes of them is showable and
// reads back as exactly those bytes, so that two names never look alike; the quoted form and
// the German error messages that name a file are showable too.
#include "ErrorText.h"
#include "ShownText.h"
#include "VisibleText.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using kalvero::fuzzing::Expect;
using kalvero::fuzzing::ExpectShowable;

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    Expect(c >= 'A' && c <= 'F');
    return c - 'A' + 10;
}

// Undoes VisibleText's escapes: \\, \n, \r, \t, three octal digits, \x and two hex digits.
std::string Unescaped(std::string_view shown) {
    std::string text;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] != '\\') {
            text.push_back(shown[at]);
            continue;
        }
        Expect(at + 1 < shown.size());
        const char kind = shown[++at];
        if (kind == '\\' || kind == 'n' || kind == 'r' || kind == 't') {
            text.push_back(kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind == 't' ? '\t' : '\\');
        } else if (kind == 'x') {
            Expect(at + 2 < shown.size());
            text.push_back(
                static_cast<char>(DigitValue(shown[at + 1]) * 16 + DigitValue(shown[at + 2])));
            at += 2;
        } else {
            Expect(kind >= '0' && kind <= '7' && at + 2 < shown.size());
            int value = 0;
            for (std::size_t i = 0; i < 3; ++i) {
                Expect(shown[at + i] >= '0' && shown[at + i] <= '7');
                value = value * 8 + (shown[at + i] - '0');
            }
            text.push_back(static_cast<char>(value));
            at += 2;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string shown = kalvero::VisibleText(name);
    Expect(kalvero::fuzzing::IsShowable(shown));
    Expect(Unescaped(shown) == name);
    ExpectShowable(kalvero::Quoted(name));
    // A path holds no zero byte (a leading one marks the program's own words for what is no
    // file): the messages get the name as far as a path could reach.
    const std::string path = name.substr(0, name.find('\0'));
    if (path.empty()) {
        return 0;
    }
    ExpectShowable(kalvero::NameInText(path));
    const int errorCode = size > 0 ? data[0] % 140 : ENOENT;
    for (int kind = 0; kind <= static_cast<int>(kalvero::FileOperation::NoReader); ++kind) {
        const auto operation = static_cast<kalvero::FileOperation>(kind);
        ExpectShowable(kalvero::GermanErrorText(operation, path, errorCode));
        ExpectShowable(kalvero::GermanFolderErrorText(operation, path, errorCode));
    }
    ExpectShowable(kalvero::IncompleteOutputText(path));
    ExpectShowable(kalvero::OldFileKeptText(path));
    return 0;
}
