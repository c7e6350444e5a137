#include "StreamGrowth.h"

#include "Keystream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace kalvero {
namespace {

// Up to eight growth steps run as one group of byte lanes in a 64-bit word. The windows of a
// group's steps all lie in bytes that stood before it (a group has at most startLength - 3
// steps), so only the parity rule links the lanes, and that runs through one table look-up.
constexpr std::size_t WordLanes = 8;
constexpr std::uint64_t LaneOnes = 0x0101010101010101ULL;

// Parity states: 0 no run, 1..5 a run of that many even values, 6..12 a run of 1..7 odd ones.
constexpr std::size_t ParityStates = 13;

struct ParityStep {
    std::uint32_t state;
    std::uint32_t raised;
};

constexpr ParityStep NextParityState(std::uint32_t state, std::uint32_t odd) {
    std::uint32_t even = state <= 5 ? state : 0;
    std::uint32_t oddRun = state >= 6 ? state - 5 : 0;
    if (odd == 0) {
        ++even;
        oddRun = 0;
    } else {
        ++oddRun;
        even = 0;
    }
    if (even > 5 || oddRun > 7) {
        return {0, 1};
    }
    return {even != 0 ? even : (oddRun != 0 ? oddRun + 5 : 0), 0};
}

// Entry [state][parities of Lanes lanes]: the value 1 in each lane to be raised, and the state
// after the last lane in bits 1..4 (so the entry masked with LaneOnes is the raise itself).
template <std::size_t Lanes>
constexpr std::array<std::uint64_t, (ParityStates << Lanes)> MakeGroupTable() {
    std::array<std::uint64_t, (ParityStates << Lanes)> table{};
    for (std::uint32_t start = 0; start < ParityStates; ++start) {
        for (std::uint32_t parities = 0; parities < (1u << Lanes); ++parities) {
            std::uint32_t state = start;
            std::uint64_t entry = 0;
            for (std::uint32_t lane = 0; lane < Lanes; ++lane) {
                const ParityStep next = NextParityState(state, (parities >> lane) & 1);
                state = next.state;
                entry |= std::uint64_t{next.raised} << (8 * lane);
            }
            table[(start << Lanes) + parities] = entry | std::uint64_t{state} << 1;
        }
    }
    return table;
}

template <std::size_t Lanes>
constexpr std::array<std::uint64_t, (ParityStates << Lanes)> GroupTable = MakeGroupTable<Lanes>();

// Entry [state][parities of 4 lanes]: bits 4t..4t+3 hold the state after lane t, bit 16 + t
// says whether lane t is raised; for the parts of a group split at a new sample sum.
constexpr std::array<std::uint32_t, ParityStates * 16> MakeQuarterTable() {
    std::array<std::uint32_t, ParityStates * 16> table{};
    for (std::uint32_t start = 0; start < ParityStates; ++start) {
        for (std::uint32_t parities = 0; parities < 16; ++parities) {
            std::uint32_t state = start;
            std::uint32_t entry = 0;
            for (std::uint32_t lane = 0; lane < 4; ++lane) {
                const ParityStep next = NextParityState(state, (parities >> lane) & 1);
                state = next.state;
                entry |= state << (4 * lane) | next.raised << (16 + lane);
            }
            table[start * 16 + parities] = entry;
        }
    }
    return table;
}

constexpr std::array<std::uint32_t, ParityStates* 16> QuarterTable = MakeQuarterTable();

struct ParityOutcome {
    std::uint32_t state;
    std::uint32_t raised; // bit t: lane t is raised
};

// The parity rule over the first `lanes` (0..8) lanes whose parities are given.
ParityOutcome RunParityRule(std::uint32_t state, std::uint32_t parities, std::size_t lanes) {
    std::uint32_t raised = 0;
    for (std::size_t done = 0; done < lanes; done += 4) {
        const std::size_t taken = std::min<std::size_t>(4, lanes - done);
        const std::uint32_t entry = QuarterTable[state * 16 + ((parities >> done) & 15u)];
        state = (entry >> (4 * (taken - 1))) & 15u;
        raised |= ((entry >> 16) & ((1u << taken) - 1u)) << done;
    }
    return {state, raised};
}

// Bit t of the index becomes the value 1 in lane t.
constexpr std::array<std::uint64_t, 256> MakeLaneBits() {
    std::array<std::uint64_t, 256> table{};
    for (std::uint32_t bits = 0; bits < 256; ++bits) {
        for (std::uint32_t lane = 0; lane < WordLanes; ++lane) {
            table[bits] |= std::uint64_t{(bits >> lane) & 1} << (8 * lane);
        }
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> LaneBits = MakeLaneBits();

// Lane t holds byte p[t].
std::uint64_t LoadLanes(const std::uint8_t* p) {
    std::uint64_t lanes = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&lanes, p, sizeof lanes);
    } else {
        for (std::size_t t = 0; t < WordLanes; ++t) {
            lanes |= std::uint64_t{p[t]} << (8 * t);
        }
    }
    return lanes;
}

void StoreLanes(std::uint8_t* p, std::uint64_t lanes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &lanes, sizeof lanes);
    } else {
        for (std::size_t t = 0; t < WordLanes; ++t) {
            p[t] = static_cast<std::uint8_t>(lanes >> (8 * t));
        }
    }
}

// Eight byte lanes for the compiler's vector arithmetic (GCC and Clang lower it to whatever the
// target has, down to plain integer code).
typedef std::uint8_t ByteLanes __attribute__((vector_size(WordLanes)));

// Lane-wise sum modulo 256 of five words of lanes.
std::uint64_t SumLanes(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d,
                       std::uint64_t e) {
    const ByteLanes sum = std::bit_cast<ByteLanes>(a) + std::bit_cast<ByteLanes>(b) +
                          std::bit_cast<ByteLanes>(c) + std::bit_cast<ByteLanes>(d) +
                          std::bit_cast<ByteLanes>(e);
    return std::bit_cast<std::uint64_t>(sum);
}

std::uint64_t AddLanes(std::uint64_t a, std::uint64_t b) {
    return std::bit_cast<std::uint64_t>(std::bit_cast<ByteLanes>(a) + std::bit_cast<ByteLanes>(b));
}

// Bit t = the low bit of lane t.
constexpr std::uint32_t LaneParities(std::uint64_t lanes) {
    return static_cast<std::uint32_t>(((lanes & LaneOnes) * 0x0102040810204080ULL) >> 56);
}

// values + raise lane by lane, for raises of 0 or 1 (255 + 1 wraps to 0).
constexpr std::uint64_t RaiseLanes(std::uint64_t values, std::uint64_t raise) {
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    return ((values & ~high) + raise) ^ (values & high);
}

constexpr std::uint64_t LowLanes(std::size_t lanes) {
    return lanes >= WordLanes ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * lanes)) - 1;
}

// Bytes [Shift, Shift + 8) of the words x, y, z taken as one row of Lanes bytes each (the lanes
// past Lanes are 0); bytes past the row's valid part are of no use to the caller.
template <std::size_t Lanes, std::size_t Shift>
constexpr std::uint64_t Take(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    if constexpr (Shift == 0) {
        return x;
    } else if constexpr (Shift < Lanes) {
        return (x >> (8 * Shift)) | (y << (8 * (Lanes - Shift)));
    } else if constexpr (Shift == Lanes) {
        return y;
    } else {
        return (y >> (8 * (Shift - Lanes))) | (z << (8 * (2 * Lanes - Shift)));
    }
}

// The sample sum depends on the stream only through step = N div K: its positions
// m * step + 1 stay below N, and bytes once appended never change.
inline std::uint32_t SampleSumForStep(const std::uint8_t* stream, std::size_t keyLength,
                                      std::size_t step) {
    // Position m * step + 1 counts from K + 11 on.
    const std::size_t firstCounted =
        step >= keyLength + 10 ? 1 : (keyLength + 10 + step - 1) / step;
    const std::size_t end = keyLength * step;
    std::size_t i = firstCounted * step;
    std::uint32_t sum = 0;
    // Four samples a round: one load and one add each, the loop control shared.
    const std::uint8_t* const second = stream + step;
    const std::uint8_t* const third = second + step;
    const std::uint8_t* const fourth = third + step;
    for (const std::size_t round = 4 * step; i + 3 * step < end; i += round) {
        sum += stream[i] + second[i] + third[i] + fourth[i];
    }
    for (; i < end; i += step) {
        sum += stream[i];
    }
    return sum & 255u;
}

// Groups of Lanes steps on a fixed grid from the start length on: group g makes bytes
// startLength + Lanes * g onwards. Besides the stream, each group keeps its bytes in a word of
// its own (words[g + back], lanes past Lanes 0; the words before them hold the key), and the
// windows of group g lie in words[g], words[g + 1] and words[g + 2], Offset bytes in. Every
// word is loaded from the very address it was stored at, so a load never waits for several
// recent stores to merge.
template <std::size_t Lanes, std::size_t Offset, std::size_t Held>
void GrowInGroups(std::uint8_t* s, std::uint8_t* words, std::size_t keyLength,
                  std::size_t startLength, std::size_t finalLength) {
    const std::size_t back = (startLength + Offset) / Lanes; // words before the grid
    for (std::size_t w = 0; w < back; ++w) {
        const std::uint8_t* const from = s + startLength - (back - w) * Lanes;
        StoreLanes(words + 8 * w, LoadLanes(from) & LowLanes(Lanes));
    }
    std::size_t step = startLength / keyLength;
    std::size_t nextBoundary = (step + 1) * keyLength; // where N div K next rises
    std::uint32_t sample = SampleSumForStep(s, keyLength, step);
    std::uint64_t samples = ((sample + 1) & 255u) * LaneOnes; // with the step's + 1
    std::uint32_t state = 0;
    // With the windows in the last two or three groups (Held = back), their words stay in
    // registers; otherwise they are loaded (Held = 0).
    static_assert(Held == 0 || Held == 2 || Held == 3);
    std::uint64_t x = LoadLanes(words);
    std::uint64_t y = LoadLanes(words + 8);
    std::uint64_t z = Held == 3 ? LoadLanes(words + 16) : 0;
    for (std::size_t n = startLength, group = 0; n < finalLength; n += Lanes, ++group) {
        if constexpr (Held == 0) {
            const std::uint8_t* const word = words + 8 * group;
            x = LoadLanes(word);
            y = LoadLanes(word + 8);
            if constexpr (Offset + 3 > Lanes) {
                z = LoadLanes(word + 16);
            }
        }
        const auto valuesWith = [&](std::uint64_t laneSamples) {
            return SumLanes(Take<Lanes, Offset>(x, y, z), Take<Lanes, Offset + 1>(x, y, z),
                            Take<Lanes, Offset + 2>(x, y, z), Take<Lanes, Offset + 3>(x, y, z),
                            laneSamples);
        };

        // The parity rule over all lanes at once.
        const auto wholeGroup = [&state](std::uint64_t values) {
            const std::uint64_t entry =
                GroupTable<Lanes>[(state << Lanes) + (LaneParities(values) & ((1u << Lanes) - 1))];
            state = static_cast<std::uint32_t>(entry >> 1) & 15u;
            return RaiseLanes(values, entry & LaneOnes);
        };

        std::uint64_t made;
        if (nextBoundary >= n + Lanes) {
            // One sample sum for the whole group, the usual case.
            made = wholeGroup(valuesWith(samples));
        } else {
            made = 0;
            std::size_t done = 0; // lanes before it are final
            if (n == nextBoundary) {
                ++step;
                nextBoundary += keyLength;
                sample = SampleSumForStep(s, keyLength, step);
                samples = ((sample + 1) & 255u) * LaneOnes;
            }
            while (nextBoundary < n + Lanes) {
                const std::size_t lane = nextBoundary - n;
                ++step;
                nextBoundary += keyLength;
                // The new sum reads up to (K - 1) * step; when that is not yet made, the lanes
                // before the boundary are finished first.
                if ((keyLength - 1) * step >= n) {
                    const std::uint64_t values = valuesWith(samples);
                    const ParityOutcome part =
                        RunParityRule(state, LaneParities(values) >> done, lane - done);
                    state = part.state;
                    made = (made & LowLanes(done)) |
                           (RaiseLanes(values, LaneBits[part.raised << done]) & ~LowLanes(done));
                    StoreLanes(s + n, made);
                    done = lane;
                }
                const std::uint32_t next = SampleSumForStep(s, keyLength, step);
                samples = AddLanes(samples, ((next - sample) & 255u) * (LaneOnes << (8 * lane)));
                sample = next;
            }
            const std::uint64_t values = valuesWith(samples);
            if (done == 0) {
                made = wholeGroup(values);
            } else {
                const ParityOutcome part =
                    RunParityRule(state, LaneParities(values) >> done, Lanes - done);
                state = part.state;
                made = (made & LowLanes(done)) |
                       (RaiseLanes(values, LaneBits[part.raised << done]) & ~LowLanes(done));
            }
            samples = ((sample + 1) & 255u) * LaneOnes;
        }
        StoreLanes(s + n, made);
        if constexpr (Held == 2) {
            x = y;
            y = made & LowLanes(Lanes);
        } else if constexpr (Held == 3) {
            x = y;
            y = z;
            z = made & LowLanes(Lanes);
        } else {
            StoreLanes(words + 8 * (group + back), made & LowLanes(Lanes));
        }
    }
}

using GrowFunction = void (*)(std::uint8_t*, std::uint8_t*, std::size_t, std::size_t, std::size_t);

template <std::size_t Lanes, std::size_t... Offsets>
GrowFunction PickOffset(std::size_t offset, std::size_t back, std::index_sequence<Offsets...>) {
    GrowFunction picked = nullptr;
    const auto pick = [&]<std::size_t Offset>() {
        if (offset != Offset) {
            return;
        }
        if (back == 2) {
            // Windows in the last two groups never reach a third word.
            if constexpr (Offset + 3 <= Lanes) {
                picked = &GrowInGroups<Lanes, Offset, 2>;
            }
        } else if (back == 3) {
            picked = &GrowInGroups<Lanes, Offset, 3>;
        } else {
            picked = &GrowInGroups<Lanes, Offset, 0>;
        }
    };
    (pick.template operator()<Offsets>(), ...);
    return picked;
}

// The growth for groups of `lanes` (3..8) lanes whose windows start `offset` bytes into the
// word `back` groups before their own.
template <std::size_t... Lanes>
GrowFunction PickGrowth(std::size_t lanes, std::size_t offset, std::size_t back,
                        std::index_sequence<Lanes...>) {
    GrowFunction picked = nullptr;
    ((lanes == Lanes + 3
          ? (picked = PickOffset<Lanes + 3>(offset, back, std::make_index_sequence<Lanes + 3>{}), 0)
          : 0),
     ...);
    return picked;
}

} // namespace

std::span<const std::uint8_t> GrowStreamInto(std::span<const std::uint8_t> key, std::size_t length,
                                             ByteString& buffer) {
    if (key.empty()) {
        throw std::invalid_argument("the keystream needs a key of at least one byte");
    }
    const std::size_t keyLength = key.size();
    const auto startLength =
        static_cast<std::size_t>(StartLength(static_cast<std::int64_t>(keyLength)));
    const std::size_t finalLength = 4 * length + keyLength + 51;
    const std::size_t lanes = std::min(WordLanes, startLength - 3);
    const std::size_t offset = (lanes - startLength % lanes) % lanes;
    // Words are read up to 8 bytes before the stream and written up to 8 bytes past it; the
    // group words follow.
    const std::size_t groups = (finalLength - startLength + lanes - 1) / lanes;
    const std::size_t wordCount = (startLength + offset) / lanes + groups + 2;
    buffer.resize(WordLanes + finalLength + WordLanes + 8 * wordCount);
    std::uint8_t* const s = buffer.data() + WordLanes;
    for (std::size_t n = 0; n < startLength; n += keyLength) {
        std::copy(key.begin(), key.end(), s + n);
    }
    // Start lengths are 6 or more, so groups have 3 to 8 lanes.
    const GrowFunction grow =
        PickGrowth(lanes, offset, (startLength + offset) / lanes, std::make_index_sequence<6>{});
    if (grow == nullptr) {
        throw std::logic_error("no stream growth for a key of this length");
    }
    grow(s, s + finalLength + WordLanes, keyLength, startLength, finalLength);
    return {s, finalLength};
}

} // namespace kalvero
