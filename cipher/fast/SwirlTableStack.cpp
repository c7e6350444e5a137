/*
 * Extends a password's position table digit by digit, keeping one table per leading digit so that
 * the next number redoes only what changed. TableInSlot gets the table of all digits but the last
 * from TableFor and adds the final pass in a slot. Both write to the same scratch, so calls on one
 * stack must not overlap.
 */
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
    // Cut back before any level is overwritten, so digits_ names finished tables even if a pass
    // throws. After "128", asking for "131" keeps level 0 and redoes levels 1 and 2.
    digits_.resize(shared);
    if (levels_.size() < digits.size()) {
        levels_.resize(digits.size());
    }
    for (std::size_t d = shared; d < digits.size(); ++d) {
        ApplyDigit(d == 0 ? *passwordTable_ : levels_[d - 1], digits[d], levels_[d], columns_);
        digits_.push_back(digits[d]);
    }
    return digits.empty() ? *passwordTable_ : levels_[digits.size() - 1];
}

template <typename Index>
const Index* SwirlTableStack<Index>::TableInSlot(std::string_view digits, std::size_t slot) {
    if (digits.empty()) {
        return passwordTable_->data();
    }
    // Growing slots_ moves the inner vectors without moving their storage, so pointers given for
    // other slots stay valid.
    if (slots_.size() <= slot) {
        slots_.resize(slot + 1);
    }
    ApplyDigit(TableFor(digits.substr(0, digits.size() - 1)), digits.back(), slots_[slot],
               columns_);
    return slots_[slot].data();
}

template class SwirlTableStack<std::uint16_t>;
template class SwirlTableStack<std::uint32_t>;

} // namespace kalvero
