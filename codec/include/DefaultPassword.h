// The password that stands in for an empty one, in both directions.
#pragma once

#include "ByteString.h"

namespace kalvero {

// The build setting KALVERO_DEFAULT_PASSWORD (UTF-8 text, "a" unless configured otherwise),
// in Windows-1252 bytes like a typed password.
ByteString DefaultPassword();

} // namespace kalvero
