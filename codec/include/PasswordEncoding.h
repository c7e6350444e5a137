// A password as typed (UTF-8) turned into its Windows-1252 bytes, one byte per character.
#pragma once

#include "ByteString.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvero {

// A password that has no Windows-1252 form; what() is a German message for the user.
class PasswordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws PasswordError for a character that Windows-1252 cannot hold and for invalid UTF-8.
ByteString PasswordBytes(std::string_view utf8);

} // namespace kalvero
