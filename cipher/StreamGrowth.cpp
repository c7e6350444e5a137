#include "StreamGrowth.h"

#include "Keystream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace kalvero {
namespace {

// Up to eight growth steps run as one group of byte lanes in a 64-bit word: their windows all
// lie in bytes that stood before the group, so only the parity rule links the lanes, and that
// runs through one table look-up per group.
constexpr std::size_t GroupLanes = 8;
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

// Entry [state][parities of 8 lanes]: the raised lanes in bits 0..7, the state after the
// eighth lane in bits 8..11.
constexpr std::array<std::uint16_t, ParityStates * 256> MakeGroupTable() {
    std::array<std::uint16_t, ParityStates * 256> table{};
    for (std::uint32_t start = 0; start < ParityStates; ++start) {
        for (std::uint32_t parities = 0; parities < 256; ++parities) {
            std::uint32_t state = start;
            std::uint32_t raised = 0;
            for (std::uint32_t lane = 0; lane < GroupLanes; ++lane) {
                const ParityStep next = NextParityState(state, (parities >> lane) & 1);
                state = next.state;
                raised |= next.raised << lane;
            }
            table[start * 256 + parities] = static_cast<std::uint16_t>(raised | state << 8);
        }
    }
    return table;
}

constexpr std::array<std::uint16_t, ParityStates* 256> GroupTable = MakeGroupTable();

// Entry [state][parities of 4 lanes]: bits 4t..4t+3 hold the state after lane t, bit 16 + t
// says whether lane t is raised; for groups of fewer than 8 lanes.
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

// The parity rule over the first `lanes` (1..8) of a group.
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
        for (std::uint32_t lane = 0; lane < GroupLanes; ++lane) {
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
        for (std::size_t t = 0; t < GroupLanes; ++t) {
            lanes |= std::uint64_t{p[t]} << (8 * t);
        }
    }
    return lanes;
}

void StoreLanes(std::uint8_t* p, std::uint64_t lanes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &lanes, sizeof lanes);
    } else {
        for (std::size_t t = 0; t < GroupLanes; ++t) {
            p[t] = static_cast<std::uint8_t>(lanes >> (8 * t));
        }
    }
}

// Lane-wise sum modulo 256, no carry between lanes.
constexpr std::uint64_t AddLanes(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    return ((a & ~high) + (b & ~high)) ^ ((a ^ b) & high);
}

// Bit t = the low bit of lane t.
constexpr std::uint32_t LaneParities(std::uint64_t lanes) {
    return static_cast<std::uint32_t>(((lanes & LaneOnes) * 0x0102040810204080ULL) >> 56);
}

// Bytes [Shift, Shift + 8) of the 24 bytes x, y, z (x first).
template <std::size_t Shift>
constexpr std::uint64_t Funnel(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    if constexpr (Shift == 0) {
        return x;
    } else if constexpr (Shift < 8) {
        return (x >> (8 * Shift)) | (y << (64 - 8 * Shift));
    } else if constexpr (Shift == 8) {
        return y;
    } else {
        return (y >> (8 * (Shift - 8))) | (z << (64 - 8 * (Shift - 8)));
    }
}

// The sample sum depends on the stream only through step = N div K: its positions
// m * step + 1 stay below N, and bytes once appended never change.
std::uint32_t SampleSumForStep(const std::uint8_t* stream, std::size_t keyLength,
                               std::size_t step) {
    // Position m * step + 1 counts from K + 11 on.
    const std::size_t firstCounted = (keyLength + 10 + step - 1) / step;
    std::uint32_t sum = 0;
    for (std::size_t m = firstCounted; m < keyLength; ++m) {
        sum += stream[m * step];
    }
    return sum & 255u;
}

// Keys of 11 bytes or more. Groups of 8 steps stand on a fixed grid from the start length on,
// each stored as one word; a group's windows lie in the word three groups back and its
// neighbours, loaded at the very addresses at which they were stored, so each load takes its
// bytes from a single earlier store. Offset = (-startLength) mod 8 places the windows in the
// loaded words.
template <std::size_t Offset>
void GrowOnGrid(std::uint8_t* s, std::size_t keyLength, std::size_t startLength,
                std::size_t finalLength) {
    std::size_t step = startLength / keyLength;
    std::size_t nextBoundary = (step + 1) * keyLength;
    std::uint32_t sample = SampleSumForStep(s, keyLength, step);
    std::uint32_t state = 0;
    for (std::size_t n = startLength; n < finalLength; n += GroupLanes) {
        if (n == nextBoundary) {
            ++step;
            nextBoundary += keyLength;
            sample = SampleSumForStep(s, keyLength, step);
        }
        // The window of lane 0 starts at n - startLength, Offset bytes into a grid word (or
        // into the key, or the padding before it, for the first groups).
        const std::uint8_t* const words = s + (n - startLength) - Offset;
        const std::uint64_t x = LoadLanes(words);
        const std::uint64_t y = LoadLanes(words + GroupLanes);
        std::uint64_t z = 0;
        if constexpr (Offset + 3 > GroupLanes) {
            z = LoadLanes(words + 2 * GroupLanes);
        }
        std::uint64_t values =
            AddLanes(AddLanes(Funnel<Offset>(x, y, z), Funnel<Offset + 1>(x, y, z)),
                     AddLanes(Funnel<Offset + 2>(x, y, z), Funnel<Offset + 3>(x, y, z)));
        values = AddLanes(values, LaneOnes);

        std::uint64_t samples = sample * LaneOnes;
        std::size_t splitLane = 0; // lanes from here on need a sample sum of bytes not yet made
        if (nextBoundary < n + GroupLanes) {
            const std::size_t boundaryLane = nextBoundary - n;
            ++step;
            nextBoundary += keyLength;
            if ((keyLength - 1) * step < n) {
                const std::uint32_t next = SampleSumForStep(s, keyLength, step);
                samples =
                    AddLanes(samples, ((next - sample) & 255u) * (LaneOnes << (8 * boundaryLane)));
                sample = next;
            } else {
                splitLane = boundaryLane;
            }
        }
        values = AddLanes(values, samples);
        if (splitLane == 0) {
            const std::uint32_t entry = GroupTable[state * 256 + LaneParities(values)];
            state = entry >> 8;
            StoreLanes(s + n, AddLanes(values, LaneBits[entry & 255u]));
            continue;
        }
        // Lanes before the boundary first; the new sample sum may read them.
        const ParityOutcome early = RunParityRule(state, LaneParities(values), splitLane);
        const std::uint64_t first = AddLanes(values, LaneBits[early.raised]);
        StoreLanes(s + n, first);
        const std::uint32_t next = SampleSumForStep(s, keyLength, step);
        values = AddLanes(values, ((next - sample) & 255u) * LaneOnes);
        sample = next;
        const ParityOutcome late =
            RunParityRule(early.state, LaneParities(values) >> splitLane, GroupLanes - splitLane);
        state = late.state;
        const std::uint64_t second = AddLanes(values, LaneBits[late.raised << splitLane]);
        const std::uint64_t lowLanes = (std::uint64_t{1} << (8 * splitLane)) - 1;
        StoreLanes(s + n, (first & lowLanes) | (second & ~lowLanes));
    }
}

// Short keys: groups of up to startLength - 3 lanes, cut where a sample sum cannot be had yet.
void GrowInGroups(std::uint8_t* s, std::size_t keyLength, std::size_t startLength,
                  std::size_t finalLength) {
    const std::size_t groupLanes = std::min(GroupLanes, startLength - 3);
    std::size_t step = startLength / keyLength;
    std::size_t nextBoundary = (step + 1) * keyLength; // where N div K next rises
    std::uint32_t sample = SampleSumForStep(s, keyLength, step);
    std::uint32_t state = 0;
    std::size_t n = startLength;
    while (n < finalLength) {
        if (n == nextBoundary) {
            ++step;
            nextBoundary += keyLength;
            sample = SampleSumForStep(s, keyLength, step);
        }
        std::size_t lanes = std::min(groupLanes, finalLength - n);
        std::uint64_t samples = sample * LaneOnes;
        if (nextBoundary < n + lanes) {
            // The next step's samples reach (K - 1) * (step + 1); a group may cross into it
            // once those bytes stand.
            const std::size_t boundaryLane = nextBoundary - n;
            if ((keyLength - 1) * (step + 1) < n) {
                ++step;
                nextBoundary += keyLength;
                const std::uint32_t next = SampleSumForStep(s, keyLength, step);
                samples =
                    AddLanes(samples, ((next - sample) & 255u) * (LaneOnes << (8 * boundaryLane)));
                sample = next;
                lanes = std::min(lanes, nextBoundary - n);
            } else {
                lanes = boundaryLane;
            }
        }
        const std::uint8_t* const window = s + (n - startLength);
        std::uint64_t values = AddLanes(AddLanes(LoadLanes(window), LoadLanes(window + 1)),
                                        AddLanes(LoadLanes(window + 2), LoadLanes(window + 3)));
        values = AddLanes(AddLanes(values, samples), LaneOnes);
        const ParityOutcome outcome = RunParityRule(state, LaneParities(values), lanes);
        state = outcome.state;
        StoreLanes(s + n, AddLanes(values, LaneBits[outcome.raised]));
        n += lanes;
    }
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
    // Whole words are read up to 8 bytes before the stream and written up to 8 bytes past it.
    buffer.resize(GroupLanes + finalLength + GroupLanes);
    std::uint8_t* const s = buffer.data() + GroupLanes;
    for (std::size_t n = 0; n < startLength; n += keyLength) {
        std::copy(key.begin(), key.end(), s + n);
    }
    if (keyLength < 11) {
        GrowInGroups(s, keyLength, startLength, finalLength);
    } else {
        switch ((GroupLanes - startLength % GroupLanes) % GroupLanes) {
        case 0:
            GrowOnGrid<0>(s, keyLength, startLength, finalLength);
            break;
        case 1:
            GrowOnGrid<1>(s, keyLength, startLength, finalLength);
            break;
        case 2:
            GrowOnGrid<2>(s, keyLength, startLength, finalLength);
            break;
        case 3:
            GrowOnGrid<3>(s, keyLength, startLength, finalLength);
            break;
        case 4:
            GrowOnGrid<4>(s, keyLength, startLength, finalLength);
            break;
        case 5:
            GrowOnGrid<5>(s, keyLength, startLength, finalLength);
            break;
        case 6:
            GrowOnGrid<6>(s, keyLength, startLength, finalLength);
            break;
        default:
            GrowOnGrid<7>(s, keyLength, startLength, finalLength);
            break;
        }
    }
    return {s, finalLength};
}

} // namespace kalvero
