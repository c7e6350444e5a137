// Outside text (file names, arguments) made safe to show in a message on a terminal or in a box.
#pragma once

#include <string>
#include <string_view>

namespace kalvero {

// `text` with every byte that could steer a terminal or break a line shown as an escape:
// "\n", "\r" and "\t" by name, the other controls and DEL in octal ("\033", "\177"), and each
// byte of a C1 control or of invalid UTF-8 in hex ("\xc2\x9b", "\xff"). A backslash is doubled,
// so that it never reads as the start of an escape. Printable UTF-8 stays.
std::string VisibleText(std::string_view text);

// VisibleText in German quotation marks, the marks inside it escaped: "„brief\\n.txt“",
// "„a\\“b“".
std::string Quoted(std::string_view text);

} // namespace kalvero
