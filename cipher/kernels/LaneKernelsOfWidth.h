// The lane kernels for one register width, compiled once per build (portable and AVX2). Everything
// here has internal linkage and calls no library template: no code of the AVX2 build may end up
// shared with the portable one.
#pragma once

#include "LaneKernels.h"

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

// Bytes interleaved within each 16-byte block, one instruction on every target: the first
// halves of the blocks of a and b (a0 b0 a1 b1 ... a7 b7), or the second halves.
template <std::size_t Width, bool Second, std::size_t... I>
Lanes<Width> InterleaveBlocks(Lanes<Width> a, Lanes<Width> b, std::index_sequence<I...>) {
    return __builtin_shufflevector(
        a, b, ((I % 2 ? Width : 0) + I / 16 * 16 + (Second ? 8 : 0) + I % 16 / 2)...);
}

// The first (or second) 16-byte blocks of a and b, joined.
template <std::size_t Width, bool Second, std::size_t... I>
Lanes<Width> JoinBlocks(Lanes<Width> a, Lanes<Width> b, std::index_sequence<I...>) {
    return __builtin_shufflevector(a, b, ((I < 16 ? 0 : Width - 16) + (Second ? 16 : 0) + I)...);
}

// Transposes each 16-byte block of 16 rows in place, using `spare` as well: each round of
// interleaving rows r and r + 8 turns the bits of (row, column) one place to the left, and four
// rounds swap them. Inlined and unrolled, most rows stay in registers between rounds.
template <std::size_t Width>
[[gnu::always_inline]] inline void TransposeBlocks(Lanes<Width>* rows, Lanes<Width>* spare) {
    constexpr auto bytes = std::make_index_sequence<Width>{};
    Lanes<Width>* from = rows;
    Lanes<Width>* to = spare;
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
#pragma GCC unroll 8
        for (std::size_t r = 0; r < 8; ++r) {
            to[2 * r] = InterleaveBlocks<Width, false>(from[r], from[r + 8], bytes);
            to[2 * r + 1] = InterleaveBlocks<Width, true>(from[r], from[r + 8], bytes);
        }
        Lanes<Width>* const done = to;
        to = from;
        from = done;
    }
}

// Transposes the square of Width rows of Width bytes in `rows`, using `spare` as well; gives the
// array that holds the result. Each group of 16 rows is transposed block by block; two groups (32
// lanes) then swap their off-diagonal blocks.
template <std::size_t Width>
[[gnu::always_inline]] inline Lanes<Width>* Transpose(Lanes<Width>* rows, Lanes<Width>* spare) {
    static_assert(Width == 16 || Width == 32);
    for (std::size_t group = 0; group < Width; group += 16) {
        TransposeBlocks<Width>(rows + group, spare + group);
    }
    if constexpr (Width == 16) {
        return rows;
    } else {
        constexpr auto bytes = std::make_index_sequence<Width>{};
        for (std::size_t q = 0; q < 16; ++q) {
            spare[q] = JoinBlocks<Width, false>(rows[q], rows[16 + q], bytes);
            spare[16 + q] = JoinBlocks<Width, true>(rows[q], rows[16 + q], bytes);
        }
        return spare;
    }
}

// Grows every lane's stream step by step. The sample sum changes only when N div K does, so it
// is summed once per K steps; the parity run is counted in one byte per lane.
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
    // The length of the run of values of one parity that the last value ended (0 after a raise)
    // and that value's parity.
    V run{};
    V lastOdd{};
    const V evenLimit = V{} + 6;
    const V oddLimit = V{} + 8;
    // The sum of the four bytes that row n starts from, rows n - startLength and the next three;
    // it slides down one row per step.
    const std::uint8_t* oldest = rows;
    V window = Load<Width>(rows) + Load<Width>(rows + Width) + Load<Width>(rows + 2 * Width) +
               Load<Width>(rows + 3 * Width);
    std::size_t n = job.startLength;
    std::size_t step = n / keyLength;
    // Samples m * step + 1 (1-based) count beyond K + 10, those with m from firstSample on; it
    // only falls as the step grows.
    std::size_t firstSample = (keyLength + 10 + step - 1) / step;
    for (; n < job.finalLength; ++step) {
        while (firstSample > 0 && (firstSample - 1) * step >= keyLength + 10) {
            --firstSample;
        }
        // The growth step's 1 comes with the samples.
        V sampleAndOne = V{} + 1;
        for (std::size_t m = firstSample; m < keyLength; ++m) {
            sampleAndOne += Load<Width>(rows + m * step * Width);
        }
        const std::size_t stepEnd =
            (step + 1) * keyLength < job.finalLength ? (step + 1) * keyLength : job.finalLength;
        for (std::uint8_t* row = rows + n * Width; n < stepEnd; ++n, row += Width) {
            const V v = window + sampleAndOne;
            const V odd = AsLanes<Width>((v & 1) == 1);
            // The sixth even value in a row and the eighth odd one are raised; the run restarts.
            run = (run & AsLanes<Width>(odd == lastOdd)) + 1;
            const V raise = AsLanes<Width>(run == (odd ? oddLimit : evenLimit));
            run &= ~raise;
            lastOdd = odd;
            Store<Width>(row, v - raise);
            // Row n - startLength + 4 is at most row n.
            window += Load<Width>(oldest + 4 * Width) - Load<Width>(oldest);
            oldest += Width;
        }
    }
}

// The bytes of `other` where `mask` is 0xff, those of `row` where it is 0. AVX2 has a byte blend
// that reads the mask's top bits, one instruction for the three logic steps the portable build's
// baseline takes.
template <std::size_t Width>
[[gnu::always_inline]] inline Lanes<Width> Blend(Lanes<Width> row, Lanes<Width> other,
                                                 Lanes<Width> mask) {
    if constexpr (Width == 32) {
        typedef signed char Signed __attribute__((vector_size(Width)));
        return (Signed)mask < 0 ? other : row;
    } else {
        return (row & ~mask) | (other & mask);
    }
}

// Tables > 0: as many tables as that, known when compiled, so that their pointers and masks
// stay in registers; 0: job.tableCount of them.
template <std::size_t Width, typename Index, std::size_t Tables>
void GatherSquares(const LaneGather<Index>& job) {
    using V = Lanes<Width>;
    const std::uint8_t* const cut = job.cut;
    const std::size_t length = job.length;
    const std::size_t tableCount = Tables > 0 ? Tables : job.tableCount;
    const std::size_t usedLanes = job.usedLanes;
    std::uint8_t* const out = job.out;
    const std::size_t outStride = job.outStride;
    const Index* tables[Width];
    V masks[Width];
    for (std::size_t t = 0; t < tableCount; ++t) {
        tables[t] = job.tables[t];
        for (std::size_t lane = 0; lane < Width; ++lane) {
            masks[t][lane] = job.groups[lane] == t ? 0xff : 0;
        }
    }
    V square[Width] = {};
    V spare[Width];
    for (std::size_t i = 0; i < length; i += Width) {
        const std::size_t count = length - i < Width ? length - i : Width;
        for (std::size_t r = 0; r < count; ++r) {
            V row = Load<Width>(cut + std::size_t{tables[0][i + r]} * Width);
            for (std::size_t t = 1; t < tableCount; ++t) {
                const V other = Load<Width>(cut + std::size_t{tables[t][i + r]} * Width);
                row = Blend<Width>(row, other, masks[t]);
            }
            square[r] = row;
        }
        const V* const lanes = Transpose<Width>(square, spare);
        for (std::size_t lane = 0; lane < usedLanes; ++lane) {
            Store<Width>(out + lane * outStride + i, lanes[lane]);
        }
    }
}

// Consecutive block numbers of one digit count span at most four runs of ten.
template <std::size_t Width, typename Index> void GatherLanes(const LaneGather<Index>& job) {
    switch (job.tableCount) {
    case 1:
        return GatherSquares<Width, Index, 1>(job);
    case 2:
        return GatherSquares<Width, Index, 2>(job);
    case 3:
        return GatherSquares<Width, Index, 3>(job);
    case 4:
        return GatherSquares<Width, Index, 4>(job);
    default:
        return GatherSquares<Width, Index, 0>(job);
    }
}

template <std::size_t Width> void InterleaveLanes(const LaneTexts& job) {
    using V = Lanes<Width>;
    const std::uint8_t* lanes[Width];
    for (std::size_t lane = 0; lane < Width; ++lane) {
        lanes[lane] = job.from[lane < job.usedLanes ? lane : 0];
    }
    V square[Width];
    V spare[Width];
    std::size_t i = 0;
    for (; i + Width <= job.length; i += Width) {
        for (std::size_t lane = 0; lane < Width; ++lane) {
            square[lane] = Load<Width>(lanes[lane] + i);
        }
        const V* const rows = Transpose<Width>(square, spare);
        for (std::size_t r = 0; r < Width; ++r) {
            Store<Width>(job.rows + (i + r) * Width, rows[r]);
        }
    }
    for (; i < job.length; ++i) {
        for (std::size_t lane = 0; lane < Width; ++lane) {
            job.rows[i * Width + lane] = lanes[lane][i];
        }
    }
}

template <std::size_t Width> void DeinterleaveLanes(const LaneTexts& job) {
    using V = Lanes<Width>;
    V square[Width];
    V spare[Width];
    std::size_t i = 0;
    for (; i + Width <= job.length; i += Width) {
        for (std::size_t r = 0; r < Width; ++r) {
            square[r] = Load<Width>(job.rows + (i + r) * Width);
        }
        const V* const lanes = Transpose<Width>(square, spare);
        for (std::size_t lane = 0; lane < job.usedLanes; ++lane) {
            Store<Width>(job.to[lane] + i, lanes[lane]);
        }
    }
    for (; i < job.length; ++i) {
        for (std::size_t lane = 0; lane < job.usedLanes; ++lane) {
            job.to[lane][i] = job.rows[i * Width + lane];
        }
    }
}

template <std::size_t Width, typename Index> void ScatterLanes(const LaneScatter<Index>& job) {
    using V = Lanes<Width>;
    const Index* const first = job.tables[0];
    for (std::size_t i = 0; i < job.length; ++i) {
        Store<Width>(job.out + std::size_t{first[i]} * Width, Load<Width>(job.rows + i * Width));
    }
    for (std::size_t t = 1; t < job.tableCount; ++t) {
        V mask;
        for (std::size_t lane = 0; lane < Width; ++lane) {
            mask[lane] = job.groups[lane] == t ? 0xff : 0;
        }
        const Index* const table = job.tables[t];
        for (std::size_t i = 0; i < job.length; ++i) {
            std::uint8_t* const target = job.out + std::size_t{table[i]} * Width;
            Store<Width>(
                target, Blend<Width>(Load<Width>(target), Load<Width>(job.rows + i * Width), mask));
        }
    }
}

// Tiles of LastPassTile rows and Width columns, transposed 16 columns at a time: block b of row
// q of the transposed tile is column 16 b + q.
template <std::size_t Width> void MatrixToColumns(const LastPass& pass) {
    const SwirlPassLayout& layout = pass.layout;
    const std::size_t stride = LastPassColumnStride(layout.Rows());
    Lanes<Width> tile[LastPassTile];
    Lanes<Width> spare[LastPassTile];
    for (std::size_t r0 = 0; r0 < layout.Rows(); r0 += LastPassTile) {
        for (std::size_t c0 = 0; c0 < layout.Columns(); c0 += Width) {
            for (std::size_t q = 0; q < LastPassTile; ++q) {
                const std::uint8_t* const row = pass.matrix + (r0 + q) * layout.Columns() + c0;
                tile[q] = Load<Width>(row);
                // Sixteen rows at a time are more streams than the processor follows.
                __builtin_prefetch(row + LastPassTile * layout.Columns());
            }
            TransposeBlocks<Width>(tile, spare);
            for (std::size_t q = 0; q < LastPassTile; ++q) {
                for (std::size_t b = 0; b < Width / 16; ++b) {
                    std::memcpy(pass.columnStore + (c0 + 16 * b + q) * stride + r0,
                                reinterpret_cast<const std::uint8_t*>(&tile[q]) + 16 * b, 16);
                }
            }
        }
    }
    const std::uint8_t* const tail = pass.matrix + layout.Rows() * layout.Columns();
    for (std::size_t j = 0; j < layout.Tail(); ++j) {
        pass.columnStore[j * stride + layout.Rows()] = tail[j];
    }
}

template <std::size_t Width> void ColumnsToMatrix(const LastPass& pass) {
    const SwirlPassLayout& layout = pass.layout;
    const std::size_t stride = LastPassColumnStride(layout.Rows());
    Lanes<Width> tile[LastPassTile];
    Lanes<Width> spare[LastPassTile];
    for (std::size_t r0 = 0; r0 < layout.Rows(); r0 += LastPassTile) {
        // Right to left: a tile past the last column spills into the next row's first bytes,
        // which the first tile of the row then writes.
        for (std::size_t c0 = (layout.Columns() + Width - 1) / Width * Width; c0 > 0;) {
            c0 -= Width;
            for (std::size_t q = 0; q < LastPassTile; ++q) {
                for (std::size_t b = 0; b < Width / 16; ++b) {
                    std::memcpy(reinterpret_cast<std::uint8_t*>(&tile[q]) + 16 * b,
                                pass.columnStore + (c0 + 16 * b + q) * stride + r0, 16);
                }
            }
            TransposeBlocks<Width>(tile, spare);
            for (std::size_t q = 0; q < LastPassTile; ++q) {
                Store<Width>(pass.matrix + (r0 + q) * layout.Columns() + c0, tile[q]);
            }
        }
    }
    std::uint8_t* const tail = pass.matrix + layout.Rows() * layout.Columns();
    for (std::size_t j = 0; j < layout.Tail(); ++j) {
        tail[j] = pass.columnStore[j * stride + layout.Rows()];
    }
}

// `count` bytes from `from` to `to`, by whole registers: up to Width - 1 bytes past the ends
// of both are read and written, for the caller to write over.
template <std::size_t Width>
void CopyOverlong(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    for (std::size_t n = 0; n < count; n += Width) {
        Store<Width>(to + n, Load<Width>(from + n));
    }
}

// Each column's two parts are copied in the order of their output, so that the bytes one
// writes past its end are written over by the next.
template <std::size_t Width> void ApplyLastPass(const LastPass& pass) {
    MatrixToColumns<Width>(pass);
    const SwirlPassLayout& layout = pass.layout;
    const std::size_t stride = LastPassColumnStride(layout.Rows());
    std::uint8_t* out = pass.passed;
    for (std::size_t j = 0; j < layout.Columns(); ++j) {
        const auto [height, first] = SwirlColumnOf(layout, j);
        const std::uint8_t* const column = pass.columnStore + j * stride;
        CopyOverlong<Width>(out, column + first, height - first);
        CopyOverlong<Width>(out + height - first, column, first);
        out += height;
    }
}

// The top of each column first, then the part from `first` on, over what that wrote past its
// end; the next column then writes over what this one wrote past its bottom.
template <std::size_t Width> void UndoLastPass(const LastPass& pass) {
    const SwirlPassLayout& layout = pass.layout;
    const std::size_t stride = LastPassColumnStride(layout.Rows());
    const std::uint8_t* in = pass.passed;
    for (std::size_t j = 0; j < layout.Columns(); ++j) {
        const auto [height, first] = SwirlColumnOf(layout, j);
        std::uint8_t* const column = pass.columnStore + j * stride;
        CopyOverlong<Width>(column, in + height - first, first);
        CopyOverlong<Width>(column + first, in, height - first);
        in += height;
    }
    ColumnsToMatrix<Width>(pass);
}

// The text after the pass, walked in pieces of about LastPassPiece bytes in `pass.passed`:
// take(piece, offset, count) is given the next `count` bytes, whole registers of sums of four
// but at the end, from output byte `offset` on.
template <std::size_t Width, typename Take> void WalkLastPass(const LastPass& pass, Take take) {
    MatrixToColumns<Width>(pass);
    // Copies, not references: the byte stores below could change them, as far as the compiler
    // knows, and they would be read again for every column.
    const SwirlPassLayout layout = pass.layout;
    const std::uint8_t* const columnStore = pass.columnStore;
    const std::size_t stride = LastPassColumnStride(layout.Rows());
    std::uint8_t* const piece = pass.passed;
    std::size_t filled = 0;
    std::size_t offset = 0;
    for (std::size_t j = 0; j < layout.Columns(); ++j) {
        const auto [height, first] = SwirlColumnOf(layout, j);
        const std::uint8_t* const column = columnStore + j * stride;
        CopyOverlong<Width>(piece + filled, column + first, height - first);
        CopyOverlong<Width>(piece + filled + height - first, column, first);
        filled += height;
        if (filled >= LastPassPiece) {
            const std::size_t whole = filled / (4 * Width) * (4 * Width);
            take(static_cast<const std::uint8_t*>(piece), offset, whole);
            offset += whole;
            filled -= whole;
            CopyOverlong<Width>(piece, piece + whole, filled); // the piece is longer than that
        }
    }
    take(static_cast<const std::uint8_t*>(piece), offset, filled);
}

template <typename Element, std::size_t Width> struct ElementVector {
    typedef Element Type __attribute__((vector_size(Width)));
};

// Bytes 0, 4, 8, 12 of each 16-byte block to the block's 4-byte slot `Slot`; zero elsewhere.
template <std::size_t Width, std::size_t Slot, std::size_t... I>
Lanes<Width> ToSlot(Lanes<Width> v, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, Lanes<Width>{},
                                   ((I % 16 / 4 == Slot) ? I / 16 * 16 + I % 4 * 4 : Width)...);
}

// The 4-byte slots in the order slot 0 of every block, then slot 1, ...
template <std::size_t Width, std::size_t... I>
Lanes<Width> SlotsInOrder(Lanes<Width> v, std::index_sequence<I...>) {
    constexpr std::size_t blocks = Width / 16;
    return __builtin_shufflevector(v, v, ((I / 4 % blocks * 4 + I / 4 / blocks) * 4 + I % 4)...);
}

// Pairs summed in 16-bit lanes, then pairs of pairs in 32-bit lanes: each 32-bit lane's low
// byte is then its four bytes' sum modulo 256. Four registers give one of sums. The byte moves
// want a byte shuffle, which the portable build's baseline lacks: there a plain loop, which its
// compiler vectorizes, does better.
template <std::size_t Width>
void FoldFours(const std::uint8_t* passed, std::size_t length, std::uint8_t* keystream) {
    std::size_t j = 0;
    if constexpr (Width == 32) {
        using V = Lanes<Width>;
        using Halves = typename ElementVector<std::uint16_t, Width>::Type;
        using Words = typename ElementVector<std::uint32_t, Width>::Type;
        constexpr auto bytes = std::make_index_sequence<Width>{};
        for (; j + Width <= length; j += Width) {
            V sums[4];
            for (std::size_t q = 0; q < 4; ++q) {
                Halves halves = (Halves)Load<Width>(passed + 4 * j + q * Width);
                halves += halves >> 8;
                Words words = (Words)halves;
                words += words >> 16;
                sums[q] = (V)words;
            }
            Store<Width>(keystream + j, SlotsInOrder<Width>(ToSlot<Width, 0>(sums[0], bytes) |
                                                                ToSlot<Width, 1>(sums[1], bytes) |
                                                                ToSlot<Width, 2>(sums[2], bytes) |
                                                                ToSlot<Width, 3>(sums[3], bytes),
                                                            bytes));
        }
    }
    for (; j < length; ++j) {
        const std::uint8_t* const four = passed + 4 * j;
        keystream[j] = static_cast<std::uint8_t>(four[0] + four[1] + four[2] + four[3]);
    }
}

template <std::size_t Width>
void AddBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t length, std::uint8_t* sum) {
    std::size_t k = 0;
    for (; k + Width <= length; k += Width) {
        Store<Width>(sum + k, Load<Width>(a + k) + Load<Width>(b + k));
    }
    for (; k < length; ++k) {
        sum[k] = static_cast<std::uint8_t>(a[k] + b[k]);
    }
}

template <std::size_t Width>
void SubtractBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t length,
                   std::uint8_t* difference) {
    std::size_t k = 0;
    for (; k + Width <= length; k += Width) {
        Store<Width>(difference + k, Load<Width>(a + k) - Load<Width>(b + k));
    }
    for (; k < length; ++k) {
        difference[k] = static_cast<std::uint8_t>(a[k] - b[k]);
    }
}

// The fold of the text after the pass, piece by piece while they are in the first cache.
template <std::size_t Width>
void FoldLastPass(const LastPass& pass, std::size_t length, std::uint8_t* keystream) {
    WalkLastPass<Width>(
        pass, [&](const std::uint8_t* piece, std::size_t offset, std::size_t count) {
            const std::size_t first = offset / 4;
            if (first < length) {
                const std::size_t sums = count / 4 < length - first ? count / 4 : length - first;
                FoldFours<Width>(piece, sums, keystream + first);
            }
        });
}

template <std::size_t Width>
void AddLastPass(const LastPass& pass, const std::uint8_t* addend, std::uint8_t* sum) {
    WalkLastPass<Width>(pass,
                        [&](const std::uint8_t* piece, std::size_t offset, std::size_t count) {
                            AddBytes<Width>(piece, addend + offset, count, sum + offset);
                        });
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

template <std::size_t Width> void Scatter16(const LaneScatter<std::uint16_t>& job) {
    ScatterLanes<Width, std::uint16_t>(job);
}
template <std::size_t Width> void Scatter32(const LaneScatter<std::uint32_t>& job) {
    ScatterLanes<Width, std::uint32_t>(job);
}

template <std::size_t Width>
constexpr LaneKernels KernelsOfWidth{Width,
                                     &Grow<Width>,
                                     &Gather16<Width>,
                                     &Gather32<Width>,
                                     &InterleaveLanes<Width>,
                                     &DeinterleaveLanes<Width>,
                                     &Scatter16<Width>,
                                     &Scatter32<Width>,
                                     &ApplyLastPass<Width>,
                                     &UndoLastPass<Width>,
                                     &FoldLastPass<Width>,
                                     &AddLastPass<Width>,
                                     &FoldFours<Width>,
                                     &AddBytes<Width>,
                                     &SubtractBytes<Width>};

} // namespace
} // namespace kalvero
