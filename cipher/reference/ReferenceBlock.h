// One block of a coded file as the format defines it: the block's key is the password followed
// by the block number's decimal digits (blocks are numbered from 1); encoding swirls the block
// under that key and adds the keystream, decoding subtracts the keystream and swirls back.
#pragma once

#include "ByteString.h"

#include <cstdint>

namespace kalvero {

ByteString BlockKey(const ByteString& password, std::uint64_t blockNumber);

// One block under its block key.
ByteString ReferenceEncode(const ByteString& plain, const ByteString& key);
ByteString ReferenceDecode(const ByteString& coded, const ByteString& key);

} // namespace kalvero
