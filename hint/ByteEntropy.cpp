#include "ByteEntropy.h"

#include <array>
#include <cmath>

namespace kalvero {

double ByteEntropy(std::span<const std::uint8_t> bytes) {
    std::array<std::size_t, 256> counts{};
    for (const std::uint8_t byte : bytes) {
        ++counts[byte];
    }
    double entropy = 0;
    const auto total = static_cast<double>(bytes.size());
    for (const std::size_t count : counts) {
        if (count != 0) {
            const double share = static_cast<double>(count) / total;
            entropy -= share * std::log2(share);
        }
    }
    return entropy;
}

double RandomByteEntropy(std::size_t length) {
    if (length == 0) {
        return 0;
    }
    // Each byte value occurs k times with binomial probability; the mean of −256·(k/n)·log2(k/n).
    const auto n = static_cast<double>(length);
    const double p = 1.0 / 256;
    double entropy = 0;
    for (std::size_t k = 1; k <= length; ++k) {
        const auto kk = static_cast<double>(k);
        const double logChance = std::lgamma(n + 1) - std::lgamma(kk + 1) -
                                 std::lgamma(n - kk + 1) + kk * std::log(p) +
                                 (n - kk) * std::log1p(-p);
        if (logChance < -60) {
            if (kk > n * p) {
                break; // past the peak every further term is smaller still
            }
            continue;
        }
        entropy -= 256 * std::exp(logChance) * (kk / n) * std::log2(kk / n);
    }
    return entropy;
}

} // namespace kalvero
