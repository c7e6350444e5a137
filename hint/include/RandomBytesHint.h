// Whether a decoded file looks like random bytes, as a decode under a wrong password gives: the
// coded format cannot tell a wrong password, so this is only a hint for the user's eyes.
#pragma once

#include "BlockCoding.h"
#include "ByteString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kalvero {

// Below this length the entropy of a start says nothing.
inline constexpr std::size_t ShortestByEntropy = 32;
// Starts shorter than this (one to three bytes) cannot be told from random bytes at all: a
// quarter of all single bytes are a letter or a digit.
inline constexpr std::size_t ShortestJudged = 4;

inline constexpr const char* RandomBytesQuestion =
    "Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort richtig?";

// True when `start` has the entropy of random bytes and is of no type whose files are that
// dense (compressed, encrypted, media) as far as the file-type library tells. Starts shorter
// than ShortestByEntropy are never judged random: this is the question after a decode, where
// nothing is lost.
bool LooksLikeRandomBytes(std::span<const std::uint8_t> start);
// The same for the first block of the file at `path`; false when it cannot be read or is no
// regular file (a device, a FIFO, standard output).
bool FileLooksLikeRandomBytes(const std::string& path);
// Whether a run in `direction` that wrote `outputPath` ends with RandomBytesQuestion: only a
// decode, only into a file of its own that can be read back (not one written directly, such as
// standard output, a device or a FIFO), and only when that file looks like random bytes.
bool DecodedOutputLooksLikeRandomBytes(Direction direction, bool writtenDirectly,
                                       const std::string& outputPath);

// The first block of the coded file open on `descriptor`, read from its start without moving
// the descriptor's offset (the run reads on from where it is); nullopt when it is no regular
// file or cannot be read, with errno set.
std::optional<ByteString> CodedStart(int descriptor);
// Whether `codedStart`, a coded file's first block, decoded under `password` in memory (an
// empty one replaced by the default password) looks like random bytes: the sign of a wrong
// password, or of a file that was random bytes before it was coded. Nothing is written. A
// decoded start shorter than ShortestByEntropy looks right only as text (ReadsAsText) or as a
// dense type the library knows, and one shorter than ShortestJudged never does; an empty one
// has nothing to lose and looks right.
bool DecodedStartLooksLikeRandomBytes(std::span<const std::uint8_t> codedStart,
                                      std::span<const std::uint8_t> password);

// The two judgements for many starts on one thread, the file-type library loaded once for all
// of them (loading it costs more than a judgement), and one coder for all the passwords, its
// memory taken and locked once; each password's traces are wiped before the next is tried and
// when the judge goes. One per thread.
class BlockCoder;
class RandomBytesJudge {
  public:
    RandomBytesJudge();
    ~RandomBytesJudge();
    RandomBytesJudge(const RandomBytesJudge&) = delete;
    RandomBytesJudge& operator=(const RandomBytesJudge&) = delete;

    bool LooksLikeRandomBytes(std::span<const std::uint8_t> start) const;
    // A decoded start as DecodedStartLooksLikeRandomBytes judges it.
    bool StartLooksLikeRandomBytes(std::span<const std::uint8_t> start) const;
    bool DecodedStartLooksLikeRandomBytes(std::span<const std::uint8_t> codedStart,
                                          std::span<const std::uint8_t> password) const;

  private:
    // The MIME type the file-type library gives `bytes`; empty when it cannot say.
    std::string KnownType(std::span<const std::uint8_t> bytes) const;
    // Whether `start` is of a dense type the library knows.
    bool KnownDense(std::span<const std::uint8_t> start) const;

    struct FileTypes;
    mutable std::unique_ptr<FileTypes> types_;
    mutable std::unique_ptr<BlockCoder> coder_;
};

} // namespace kalvero
