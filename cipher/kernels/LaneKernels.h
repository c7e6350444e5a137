// The kernels of the fast path, each working on up to 32 blocks side by side, one block per
// byte lane of a SIMD register: the keystreams' growth (the parity rule as a small state
// machine per lane), the gather and scatter of all lanes through their composed swirl tables,
// the texts' interleaving, each lane's last swirl pass, the fold and the text mix. Two builds of
// the same code: one for processors with AVX2 (32 lanes) and a portable one (16 lanes); the
// faster one the processor runs is chosen once per process.
#pragma once

#include "SwirlPassLayout.h"

#include <cstddef>
#include <cstdint>

namespace kalvero {

// The growth of the streams of `Width` lanes, lane l under the key password + digits of lane l.
struct LaneGrowth {
    std::uint8_t* rows; // finalLength rows of Width bytes: byte l of row n is byte n of lane l
    const std::uint8_t* password;
    std::size_t passwordLength;
    const char* digits; // Width * digitCount: the block number digits of lane l at l * digitCount
    std::size_t digitCount;
    std::size_t startLength; // the key doubled while short
    std::size_t finalLength;
};

// Gathers the cut streams of the lanes through their swirl tables and stores each lane's
// result apart: byte i of lane l = byte tables[group[l]][i] of lane l's cut stream.
template <typename Index> struct LaneGather {
    const std::uint8_t* cut; // rows of Width bytes, from the first row kept after the cut
    std::size_t length;      // positions per lane
    const Index* const* tables;
    const std::uint8_t* groups; // the table of each of the Width lanes
    std::size_t tableCount;
    std::size_t usedLanes;
    std::uint8_t* out;     // lane l at out + l * outStride
    std::size_t outStride; // a multiple of Width; from length on, Width bytes are overwritten
};

// Byte i of lane l to and from byte l of row i, for the lanes' own texts. Lanes past usedLanes
// read lane 0 and are not written.
struct LaneTexts {
    const std::uint8_t* const* from; // usedLanes texts of `length` bytes, when interleaving
    std::uint8_t* const* to;         // the same, when taking them apart
    std::size_t usedLanes;
    std::size_t length;
    std::uint8_t* rows; // length rows of Width bytes
};

// Row tables[group[l]][i] of `out` takes byte l of row i, in every lane: the reverse of a
// gather through the same tables.
template <typename Index> struct LaneScatter {
    const std::uint8_t* rows;
    std::size_t length;
    const Index* const* tables;
    const std::uint8_t* groups;
    std::size_t tableCount;
    std::uint8_t* out;
};

// One swirl pass of a single text, done in tiles of LastPassTile rows by one register's bytes:
// `matrix` holds the text (rows * columns + tail bytes) and `passed` the text after the pass;
// column j of the matrix stands in `columnStore` from j * LastPassColumnStride on. Both texts
// must have LastPassPadding bytes to spare and `columnStore` LastPassColumnStore bytes.
struct LastPass {
    SwirlPassLayout layout;
    std::uint8_t* matrix;
    std::uint8_t* columnStore;
    std::uint8_t* passed;
};

// Always inlined, as the kernels of both builds use them.
inline constexpr std::size_t LastPassTile = 16;    // rows of a tile
inline constexpr std::size_t WidestLanes = 32;     // of any build
inline constexpr std::size_t LastPassPiece = 4096; // bytes a fused pass hands on at a time
[[gnu::always_inline]] constexpr std::size_t RoundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}
// A column and its tail byte, to whole tiles.
[[gnu::always_inline]] constexpr std::size_t LastPassColumnStride(std::size_t rows) {
    return RoundUp(rows + 1, LastPassTile);
}
// The tiles reach past the matrix's last row and column.
[[gnu::always_inline]] constexpr std::size_t LastPassPadding(std::size_t rows,
                                                             std::size_t columns) {
    return (RoundUp(rows, LastPassTile) - rows + 1) * columns + WidestLanes;
}
// The piece a fused pass walks its text in: whole columns past LastPassPiece and the bytes
// copied past the last one; what is left over after a piece stays below 4 * WidestLanes.
[[gnu::always_inline]] constexpr std::size_t LastPassPieceBuffer(std::size_t rows) {
    return LastPassPiece + rows + 1 + WidestLanes;
}
// A register's worth more than the columns, read and written past the last one.
[[gnu::always_inline]] constexpr std::size_t LastPassColumnStore(std::size_t rows,
                                                                 std::size_t columns) {
    return RoundUp(columns, WidestLanes) * LastPassColumnStride(rows) + WidestLanes;
}

struct LaneKernels {
    std::size_t width; // lanes per register: 16 or 32
    void (*grow)(const LaneGrowth&);
    void (*gather16)(const LaneGather<std::uint16_t>&);
    void (*gather32)(const LaneGather<std::uint32_t>&);
    void (*interleave)(const LaneTexts&);   // lanes to rows
    void (*deinterleave)(const LaneTexts&); // rows to lanes
    void (*scatter16)(const LaneScatter<std::uint16_t>&);
    void (*scatter32)(const LaneScatter<std::uint32_t>&);
    void (*applyLastPass)(const LastPass&); // matrix to passed
    void (*undoLastPass)(const LastPass&);  // passed to matrix
    // The pass fused with what follows it, `passed` holding LastPassPieceBuffer bytes: the fold
    // of the text after the pass into `length` bytes, or the text after the pass plus `addend`.
    void (*foldLastPass)(const LastPass&, std::size_t length, std::uint8_t* keystream);
    void (*addLastPass)(const LastPass&, const std::uint8_t* addend, std::uint8_t* sum);
    // keystream[j] = the sum of passed[4j .. 4j + 3] modulo 256, for j < length.
    void (*fold)(const std::uint8_t* passed, std::size_t length, std::uint8_t* keystream);
    // Byte by byte modulo 256: sum = a + b, difference = a - b; the result may be a or b.
    void (*add)(const std::uint8_t* a, const std::uint8_t* b, std::size_t length,
                std::uint8_t* sum);
    void (*subtract)(const std::uint8_t* a, const std::uint8_t* b, std::size_t length,
                     std::uint8_t* difference);
};

// The portable build; the AVX2 build, or null where the compiler does not target it.
const LaneKernels& PortableLaneKernels();
const LaneKernels* Avx2LaneKernels();

// The AVX2 build when the processor has AVX2 and the environment variable
// KALVERO_PORTABLE_CIPHER is not set (tests set it to run the portable build), else the
// portable one. Decided at the first call.
const LaneKernels& ChosenLaneKernels();

} // namespace kalvero
