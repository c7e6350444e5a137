#include "SwirlTableStack.h"

#include "SwirlPass.h"
#include "TableSwirlPass.h"

#include <algorithm>

namespace kalvero {

namespace {

// to := from through the pass of one digit; `columns` is scratch.
template <typename Index>
void ApplyDigit(const SecretVector<Index>& from, char digit, SecretVector<Index>& to,
                SecretVector<Index>& columns) {
    const SwirlPassLayout layout =
        MakeSwirlPassLayout(from.size(), static_cast<std::uint8_t>(digit) + 1);
    to.resize(from.size());
    if (IsIdentity(layout)) {
        std::copy(from.begin(), from.end(), to.begin());
    } else {
        ApplySwirlPassBySquares(layout, from.data(), to.data(), columns);
    }
}

} // namespace

template <typename Index>
const SecretVector<Index>& SwirlTableStack<Index>::TableFor(std::string_view digits) {
    const auto shared = static_cast<std::size_t>(
        std::mismatch(digits.begin(), digits.end(), digits_.begin(), digits_.end()).first -
        digits.begin());
    // Go on from the deepest table kept of the digits shared, else from the password's.
    std::size_t from = shared;
    while (from > 0 && levels_[from - 1].empty()) {
        --from;
    }
    digits_.resize(from);
    if (levels_.size() < digits.size()) {
        levels_.resize(digits.size());
    }
    for (std::size_t d = from; d < digits.size(); ++d) {
        ApplyDigit(d == 0 ? *passwordTable_ : levels_[d - 1], digits[d], levels_[d],
                   scratch_->columns);
        digits_.push_back(digits[d]);
    }
    // Only the deepest levels are asked for again soon: a shallower one changes ten times more
    // seldom than the one below it, and is made again from the password's table when it does.
    for (std::size_t d = 0; d + KeptLevels < digits.size(); ++d) {
        SecretVector<Index>().swap(levels_[d]);
    }
    return digits.empty() ? *passwordTable_ : levels_[digits.size() - 1];
}

template <typename Index>
const Index* SwirlTableStack<Index>::TableInSlot(std::string_view digits, std::size_t slot) {
    if (digits.empty()) {
        return passwordTable_->data();
    }
    std::vector<SecretVector<Index>>& slots = scratch_->slots;
    if (slots.size() <= slot) {
        slots.resize(slot + 1);
    }
    ApplyDigit(TableFor(digits.substr(0, digits.size() - 1)), digits.back(), slots[slot],
               scratch_->columns);
    return slots[slot].data();
}

template class SwirlTableStack<std::uint16_t>;
template class SwirlTableStack<std::uint32_t>;

} // namespace kalvero
