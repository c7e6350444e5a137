/*
 * Hands out the password set by the build, run through PasswordBytes on each call.
 */
#include "DefaultPassword.h"

#include "PasswordEncoding.h"

#ifndef KALVERO_DEFAULT_PASSWORD
#error "KALVERO_DEFAULT_PASSWORD must be set by the build"
#endif

namespace kalvero {

ByteString DefaultPassword() {
    return PasswordBytes(KALVERO_DEFAULT_PASSWORD);
}

} // namespace kalvero
