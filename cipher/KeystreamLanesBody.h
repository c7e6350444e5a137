// The kernels of KeystreamLanes for one register width, compiled once per build (portable and
// AVX2). Everything here has internal linkage and calls no library template: no code of the
// AVX2 build may end up shared with the portable one.
#pragma once

#include "KeystreamLanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kalvero {
namespace {

template <std::size_t Width> struct LaneVector {
    typedef std::uint8_t Type __attribute__((vector_size(Width)));
};
template <std::size_t Width> using Lanes = typename LaneVector<Width>::Type;

template <std::size_t Width> Lanes<Width> Load(const std::uint8_t* p) {
    Lanes<Width> v;
    std::memcpy(&v, p, Width);
    return v;
}

template <std::size_t Width> void Store(std::uint8_t* p, Lanes<Width> v) {
    std::memcpy(p, &v, Width);
}

// 0xff in the lanes where the comparison holds.
template <std::size_t Width, typename Mask> Lanes<Width> AsLanes(Mask mask) {
    return (Lanes<Width>)mask;
}

// The first halves of a and b interleaved (a0 b0 a1 b1 ...), and the second halves.
template <std::size_t Width, std::size_t... I>
Lanes<Width> InterleaveLow(Lanes<Width> a, Lanes<Width> b, std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b, ((I % 2) ? Width + I / 2 : I / 2)...);
}
template <std::size_t Width, std::size_t... I>
Lanes<Width> InterleaveHigh(Lanes<Width> a, Lanes<Width> b, std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b,
                                   ((I % 2) ? Width + Width / 2 + I / 2 : Width / 2 + I / 2)...);
}

// Transposes Width rows of Width bytes from `rows`, using `spare` as well; gives the array that
// holds the result. Each round of interleaving rows r and r + Width / 2 turns the bits of
// (row, column) one place to the left; log2(Width) rounds swap them.
template <std::size_t Width> Lanes<Width>* Transpose(Lanes<Width>* rows, Lanes<Width>* spare) {
    for (std::size_t round = Width; round > 1; round /= 2) {
        for (std::size_t r = 0; r < Width / 2; ++r) {
            spare[2 * r] = InterleaveLow<Width>(rows[r], rows[r + Width / 2],
                                                std::make_index_sequence<Width>{});
            spare[2 * r + 1] = InterleaveHigh<Width>(rows[r], rows[r + Width / 2],
                                                     std::make_index_sequence<Width>{});
        }
        Lanes<Width>* const done = spare;
        spare = rows;
        rows = done;
    }
    return rows;
}

// Grows every lane's stream step by step. The sample sum changes only when N div K does, so it
// is summed once per K steps; the parity runs are counted in two bytes per lane.
template <std::size_t Width> void GrowLanes(const LaneGrowth& job) {
    using V = Lanes<Width>;
    std::uint8_t* const rows = job.rows;
    const std::size_t keyLength = job.passwordLength + job.digitCount;
    for (std::size_t r = 0; r < job.startLength; ++r) {
        const std::size_t k = r % keyLength;
        for (std::size_t lane = 0; lane < Width; ++lane) {
            rows[r * Width + lane] =
                k < job.passwordLength
                    ? job.password[k]
                    : static_cast<std::uint8_t>(
                          job.digits[lane * job.digitCount + k - job.passwordLength]);
        }
    }
    V evenRun{};
    V oddRun{};
    std::size_t n = job.startLength;
    for (std::size_t step = n / keyLength; n < job.finalLength; ++step) {
        // Samples m * step + 1 (1-based) count beyond K + 10; the growth step's 1 comes with.
        V sampleAndOne = V{} + 1;
        for (std::size_t m = (keyLength + 10 + step - 1) / step; m < keyLength; ++m) {
            sampleAndOne += Load<Width>(rows + m * step * Width);
        }
        const std::size_t stepEnd =
            (step + 1) * keyLength < job.finalLength ? (step + 1) * keyLength : job.finalLength;
        for (; n < stepEnd; ++n) {
            const std::uint8_t* const window = rows + (n - job.startLength) * Width;
            const V v = Load<Width>(window) + Load<Width>(window + Width) +
                        Load<Width>(window + 2 * Width) + Load<Width>(window + 3 * Width) +
                        sampleAndOne;
            const V odd = AsLanes<Width>((v & 1) != 0);
            // The sixth even value in a row and the eighth odd one are raised; both runs restart.
            const V raise =
                (AsLanes<Width>(evenRun == 5) & ~odd) | (AsLanes<Width>(oddRun == 7) & odd);
            evenRun = (evenRun + 1) & ~(odd | raise);
            oddRun = (oddRun + 1) & odd & ~raise;
            Store<Width>(rows + n * Width, v - raise);
        }
    }
}

template <std::size_t Width, typename Index> void GatherLanes(const LaneGather<Index>& job) {
    using V = Lanes<Width>;
    const std::uint8_t* const cut = job.cut;
    const std::size_t length = job.length;
    const std::size_t tableCount = job.tableCount;
    const std::size_t usedLanes = job.usedLanes;
    std::uint8_t* const out = job.out;
    const std::size_t outStride = job.outStride;
    V masks[Width];
    for (std::size_t t = 0; t < tableCount; ++t) {
        for (std::size_t lane = 0; lane < Width; ++lane) {
            masks[t][lane] = job.groups[lane] == t ? 0xff : 0;
        }
    }
    V tile[Width] = {};
    V spare[Width];
    for (std::size_t i = 0; i < length; i += Width) {
        const std::size_t count = length - i < Width ? length - i : Width;
        const Index* const first = job.tables[0] + i;
        for (std::size_t r = 0; r < count; ++r) {
            tile[r] = Load<Width>(cut + std::size_t{first[r]} * Width);
        }
        for (std::size_t t = 1; t < tableCount; ++t) {
            const Index* const table = job.tables[t] + i;
            const V mask = masks[t];
            for (std::size_t r = 0; r < count; ++r) {
                tile[r] =
                    (tile[r] & ~mask) | (Load<Width>(cut + std::size_t{table[r]} * Width) & mask);
            }
        }
        const V* const lanes = Transpose<Width>(tile, spare);
        for (std::size_t lane = 0; lane < usedLanes; ++lane) {
            Store<Width>(out + lane * outStride + i, lanes[lane]);
        }
    }
}

constexpr std::size_t Tile = 16;

constexpr std::size_t RoundUpToTile(std::size_t n) {
    return (n + Tile - 1) / Tile * Tile;
}

// Column j of the pass's matrix stands at columnStore + j * ColumnStride, top to bottom.
constexpr std::size_t ColumnStride(const LastPass& pass) {
    return RoundUpToTile(pass.rows + 1);
}

// The row at which column j's output starts: odd-numbered columns (j even) turn right, the
// others left.
constexpr std::size_t FirstRow(const LastPass& pass, std::size_t j, std::size_t height) {
    const std::size_t shift = j < pass.tail ? pass.longShift : pass.shortShift;
    return j % 2 == 0 ? (shift == 0 ? 0 : height - shift) : shift;
}

void MatrixToColumns(const LastPass& pass) {
    const std::size_t stride = ColumnStride(pass);
    Lanes<Tile> tile[Tile];
    Lanes<Tile> spare[Tile];
    for (std::size_t r0 = 0; r0 < pass.rows; r0 += Tile) {
        for (std::size_t c0 = 0; c0 < pass.columns; c0 += Tile) {
            for (std::size_t q = 0; q < Tile; ++q) {
                tile[q] = Load<Tile>(pass.matrix + (r0 + q) * pass.columns + c0);
            }
            const Lanes<Tile>* const columns = Transpose<Tile>(tile, spare);
            for (std::size_t q = 0; q < Tile; ++q) {
                Store<Tile>(pass.columnStore + (c0 + q) * stride + r0, columns[q]);
            }
        }
    }
    const std::uint8_t* const tail = pass.matrix + pass.rows * pass.columns;
    for (std::size_t j = 0; j < pass.tail; ++j) {
        pass.columnStore[j * stride + pass.rows] = tail[j];
    }
}

void ColumnsToMatrix(const LastPass& pass) {
    const std::size_t stride = ColumnStride(pass);
    Lanes<Tile> tile[Tile];
    Lanes<Tile> spare[Tile];
    for (std::size_t r0 = 0; r0 < pass.rows; r0 += Tile) {
        // Right to left: a tile past the last column spills into the next row's first bytes,
        // which the first tile of the row then writes.
        for (std::size_t c0 = RoundUpToTile(pass.columns); c0 > 0;) {
            c0 -= Tile;
            for (std::size_t q = 0; q < Tile; ++q) {
                tile[q] = Load<Tile>(pass.columnStore + (c0 + q) * stride + r0);
            }
            const Lanes<Tile>* const rows = Transpose<Tile>(tile, spare);
            for (std::size_t q = 0; q < Tile; ++q) {
                Store<Tile>(pass.matrix + (r0 + q) * pass.columns + c0, rows[q]);
            }
        }
    }
    std::uint8_t* const tail = pass.matrix + pass.rows * pass.columns;
    for (std::size_t j = 0; j < pass.tail; ++j) {
        tail[j] = pass.columnStore[j * stride + pass.rows];
    }
}

void ApplyLastPass(const LastPass& pass) {
    MatrixToColumns(pass);
    const std::size_t stride = ColumnStride(pass);
    std::uint8_t* out = pass.passed;
    for (std::size_t j = 0; j < pass.columns; ++j) {
        const std::size_t height = j < pass.tail ? pass.rows + 1 : pass.rows;
        const std::size_t first = FirstRow(pass, j, height);
        const std::uint8_t* const column = pass.columnStore + j * stride;
        std::memcpy(out, column + first, height - first);
        std::memcpy(out + height - first, column, first);
        out += height;
    }
}

void UndoLastPass(const LastPass& pass) {
    const std::size_t stride = ColumnStride(pass);
    const std::uint8_t* in = pass.passed;
    for (std::size_t j = 0; j < pass.columns; ++j) {
        const std::size_t height = j < pass.tail ? pass.rows + 1 : pass.rows;
        const std::size_t first = FirstRow(pass, j, height);
        std::uint8_t* const column = pass.columnStore + j * stride;
        std::memcpy(column + first, in, height - first);
        std::memcpy(column, in + height - first, first);
        in += height;
    }
    ColumnsToMatrix(pass);
}

// A plain loop: each build's compiler vectorizes it for its own instruction set.
void FoldFours(const std::uint8_t* passed, std::size_t length, std::uint8_t* keystream) {
    for (std::size_t j = 0; j < length; ++j) {
        const std::uint8_t* const four = passed + 4 * j;
        keystream[j] = static_cast<std::uint8_t>(four[0] + four[1] + four[2] + four[3]);
    }
}

template <std::size_t Width> void Grow(const LaneGrowth& job) {
    GrowLanes<Width>(job);
}
template <std::size_t Width> void Gather16(const LaneGather<std::uint16_t>& job) {
    GatherLanes<Width, std::uint16_t>(job);
}
template <std::size_t Width> void Gather32(const LaneGather<std::uint32_t>& job) {
    GatherLanes<Width, std::uint32_t>(job);
}

template <std::size_t Width>
constexpr LaneKernels KernelsOfWidth{
    Width,          &Grow<Width>,  &Gather16<Width>, &Gather32<Width>,
    &ApplyLastPass, &UndoLastPass, &FoldFours};

} // namespace
} // namespace kalvero
