// Whether a decoded file looks like random bytes, as a decode under a wrong password gives: the
// coded format cannot tell a wrong password, so this is only a hint for the user's eyes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kalvero {

inline constexpr const char* RandomBytesQuestion =
    "Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort richtig?";

// How many bytes of a file's start are judged: one block.
inline constexpr std::size_t JudgedBytes = 10111;

// Shannon entropy of `bytes` in bits per byte, 0..8.
double ByteEntropy(std::span<const std::uint8_t> bytes);
// The entropy that `length` uniformly random bytes have on average (below 8 for short runs,
// where not every byte value can occur).
double RandomByteEntropy(std::size_t length);

// True when `start` has the entropy of random bytes and the file-type library knows no type for
// it. Starts shorter than 32 bytes are never judged random: too short to tell.
bool LooksLikeRandomBytes(std::span<const std::uint8_t> start);
// The same for the first JudgedBytes of the file at `path`; false when it cannot be read or is
// no regular file (a device, a FIFO, standard output).
bool FileLooksLikeRandomBytes(const std::string& path);

} // namespace kalvero
