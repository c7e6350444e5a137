/*
 * Gives progress as a whole percentage, rounded down and kept within 0 to 100.
 */
#include "ProgressPercent.h"

#include <cstdint>

namespace kalvero {

int ProgressPercent(std::int64_t runningTotal, std::int64_t fileSize) {
    if (fileSize < 0) {
        return 0;
    }
    // An empty file counts as finished.
    if (runningTotal >= fileSize) {
        return 100;
    }
    if (runningTotal <= 0) {
        return 0;
    }
    // Two decimal digits of total ÷ size by long division; no intermediate exceeds 2 × size.
    const auto size = static_cast<std::uint64_t>(fileSize);
    auto remainder = static_cast<std::uint64_t>(runningTotal);
    // Needs remainder below size. For 1 of 3, ten additions reach 3 three times: digit 3,
    // remainder 1, so 33 in the end.
    const auto nextDigit = [&]() {
        std::uint64_t scaled = 0;
        int digit = 0;
        for (int i = 0; i < 10; ++i) {
            scaled += remainder;
            if (scaled >= size) {
                scaled -= size;
                ++digit;
            }
        }
        remainder = scaled;
        return digit;
    };
    const int tens = nextDigit();
    return 10 * tens + nextDigit();
}

} // namespace kalvero
