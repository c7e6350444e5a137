#include "SwirlTableStack.h"

#include "SwirlPass.h"

#include <algorithm>

namespace kalvero {

template <typename Index>
const std::vector<Index>& SwirlTableStack<Index>::TableFor(std::string_view digits) {
    const auto shared = static_cast<std::size_t>(
        std::mismatch(digits.begin(), digits.end(), digits_.begin(), digits_.end()).first -
        digits.begin());
    levels_.resize(shared);
    digits_.assign(digits.substr(0, shared));
    for (std::size_t d = shared; d < digits.size(); ++d) {
        const std::vector<Index>& prefix = d == 0 ? *passwordTable_ : levels_.back();
        const SwirlPassLayout layout =
            MakeSwirlPassLayout(prefix.size(), static_cast<std::uint8_t>(digits[d]) + 1);
        std::vector<Index> next = prefix;
        if (!IsIdentity(layout)) {
            ApplySwirlPass(layout, prefix.data(), next.data());
        }
        levels_.push_back(std::move(next));
        digits_.push_back(digits[d]);
    }
    return digits.empty() ? *passwordTable_ : levels_.back();
}

template class SwirlTableStack<std::uint16_t>;
template class SwirlTableStack<std::uint32_t>;

} // namespace kalvero
