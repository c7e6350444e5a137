/*
 * Codes one block by chaining the swirl and the keystream, both driven by the same block key.
 * Decoding takes the two steps in reverse order, since the keystream was added last.
 */
#include "ReferenceBlock.h"

#include "Keystream.h"
#include "KeystreamMixing.h"
#include "SwirlDecode.h"
#include "SwirlEncode.h"

#include <string>

namespace kalvero {

// Password "ab" and block 12 give the bytes of "ab12"; the digits go onto a copy, so `password`
// stays unchanged.
ByteString BlockKey(const ByteString& password, std::uint64_t blockNumber) {
    ByteString key = password;
    const std::string digits = std::to_string(blockNumber);
    key.insert(key.end(), digits.begin(), digits.end());
    return key;
}

ByteString ReferenceEncode(const ByteString& plain, const ByteString& key) {
    const auto length = static_cast<std::int64_t>(plain.size());
    return AddKeystream(MakeKeystream(key, length, {}), SwirlEncode(plain, key));
}

ByteString ReferenceDecode(const ByteString& coded, const ByteString& key) {
    const auto length = static_cast<std::int64_t>(coded.size());
    return SwirlDecode(SubtractKeystream(MakeKeystream(key, length, {}), coded), key);
}

} // namespace kalvero
