#include "SwirlTableStack.h"

#include "SwirlPass.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace kalvero {
namespace {

// The table of the prefix followed by the pass of keyByte.
template <typename Index>
std::vector<Index> AppendPass(const std::vector<Index>& table, std::uint8_t keyByte) {
    const SwirlPassLayout layout = MakeSwirlPassLayout(table.size(), keyByte + 1);
    if (IsIdentity(layout)) {
        return table;
    }
    std::vector<Index> next(table.size());
    ApplySwirlPass(layout, table.data(), next.data());
    return next;
}

} // namespace

template <typename Index>
SwirlTableStack<Index>::SwirlTableStack(std::size_t length, std::span<const std::uint8_t> password)
    : length_(length) {
    if (length == 0 || length - 1 > std::numeric_limits<Index>::max()) {
        throw std::invalid_argument("SwirlTableStack: the length does not fit the index type");
    }
    std::vector<Index> table(length);
    std::iota(table.begin(), table.end(), Index{0});
    for (const std::uint8_t keyByte : password) {
        table = AppendPass(table, keyByte);
    }
    levels_.push_back(std::move(table));
}

template <typename Index>
const std::vector<Index>& SwirlTableStack<Index>::TableFor(std::string_view digits) {
    const auto shared = static_cast<std::size_t>(
        std::mismatch(digits.begin(), digits.end(), digits_.begin(), digits_.end()).first -
        digits.begin());
    levels_.resize(shared + 1);
    digits_.assign(digits.substr(0, shared));
    for (std::size_t d = shared; d < digits.size(); ++d) {
        levels_.push_back(AppendPass(levels_.back(), static_cast<std::uint8_t>(digits[d])));
        digits_.push_back(digits[d]);
    }
    return levels_.back();
}

template class SwirlTableStack<std::uint16_t>;
template class SwirlTableStack<std::uint32_t>;

} // namespace kalvero
