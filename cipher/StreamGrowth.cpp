#include "StreamGrowth.h"

#include "Keystream.h"

#include <algorithm>
#include <stdexcept>

namespace kalvero {
namespace {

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

} // namespace

void GrowStreamInto(std::span<const std::uint8_t> key, std::size_t length, ByteString& stream) {
    if (key.empty()) {
        throw std::invalid_argument("the keystream needs a key of at least one byte");
    }
    const std::size_t keyLength = key.size();
    const auto startLength =
        static_cast<std::size_t>(StartLength(static_cast<std::int64_t>(keyLength)));
    const std::size_t finalLength = 4 * length + keyLength + 51;
    stream.resize(finalLength);
    std::uint8_t* const s = stream.data();
    for (std::size_t n = 0; n < startLength; n += keyLength) {
        std::copy(key.begin(), key.end(), s + n);
    }

    std::uint32_t evenRun = 0;
    std::uint32_t oddRun = 0;
    std::size_t sampledStep = 0; // no step is 0, so the first chunk computes its sum
    std::uint32_t sample = 0;
    std::size_t n = startLength; // bytes in the stream; the next byte goes to s[n]
    while (n < finalLength) {
        const std::size_t step = n / keyLength;
        if (step != sampledStep) {
            sample = SampleSumForStep(s, keyLength, step);
            sampledStep = step;
        }
        // A chunk keeps one step, so one sample sum, and reads only bytes that stood before it:
        // the window of byte n ends at n - startLength + 3.
        const std::size_t end =
            std::min({(step + 1) * keyLength, n + startLength - 3, finalLength});
        for (; n < end; ++n) {
            const std::uint8_t* const window = s + (n - startLength);
            const std::uint32_t v =
                (window[0] + window[1] + window[2] + window[3] + 1u + sample) & 255u;
            const std::uint32_t odd = v & 1u;
            evenRun = (evenRun + 1u) & (odd - 1u);
            oddRun = (oddRun + 1u) & (0u - odd);
            const std::uint32_t raise =
                static_cast<std::uint32_t>(evenRun > 5u) | static_cast<std::uint32_t>(oddRun > 7u);
            evenRun = raise != 0 ? 0u : evenRun;
            oddRun = raise != 0 ? 0u : oddRun;
            s[n] = static_cast<std::uint8_t>(v + raise);
        }
    }
}

} // namespace kalvero
