// The block key of the coded-file format, for tests that code blocks by the reference form: the
// password followed by the block number's decimal digits.
#pragma once

#include "ByteString.h"

#include <cstdint>
#include <string>

namespace kalvero::testing {

inline ByteString BlockKey(const ByteString& password, std::int64_t blockNumber) {
    ByteString key = password;
    const std::string digits = std::to_string(blockNumber);
    key.insert(key.end(), digits.begin(), digits.end());
    return key;
}

} // namespace kalvero::testing
