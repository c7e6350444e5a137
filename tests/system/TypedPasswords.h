// Passwords as a user types them (UTF-8), with the Windows-1252 bytes each must become, and
// some that Windows-1252 cannot hold; shared by the command line's and the window's tests.
#pragma once

#include "ByteString.h"

#include <string>
#include <vector>

namespace kalvero::testing {

struct TypedPassword {
    std::string name;
    std::string utf8;
    ByteString bytes;
};

// Empty, one character, 64 Ki characters (of one byte and of three bytes in UTF-8), and every
// character of Windows-1252 but the line feed.
std::vector<TypedPassword> AcceptedPasswords();

struct RefusedPassword {
    std::string name;
    std::string utf8;
};

// Characters outside Windows-1252 and text that is no UTF-8.
std::vector<RefusedPassword> RefusedPasswords();

} // namespace kalvero::testing
