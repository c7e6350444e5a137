// The composed swirl of a password and of the leading digits of block numbers, for one text
// length: one position table stands for all the passes of a key prefix.
#pragma once

#include "SecretMemory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvero {

// Index is std::uint16_t for lengths up to 65536 and std::uint32_t beyond.
template <typename Index> class SwirlTableStack {
  public:
    // On the table of the password's passes, which must outlive the stack.
    explicit SwirlTableStack(const SecretVector<Index>& passwordTable)
        : passwordTable_(&passwordTable) {}

    std::size_t Length() const { return passwordTable_->size(); }

    // The table of the password followed by `digits`: position k of the swirled text takes
    // position table[k] of the text. Keeps the tables of the digits this call shares with the
    // previous one; at most one table per digit is held.
    const SecretVector<Index>& TableFor(std::string_view digits);

    // The same table, made in slot `slot` of this stack from the kept table of all digits but
    // the last (which TableFor keeps as well), and held there until the slot is asked for
    // again; gives the password's table when digits is empty. Tables that differ in the last
    // digit alone are made side by side, each in its own slot, without copying.
    const Index* TableInSlot(std::string_view digits, std::size_t slot);

  private:
    const SecretVector<Index>* passwordTable_;
    // levels_[d]: the password and digits_[0..d]; those from digits_.size() on are storage only.
    std::vector<SecretVector<Index>> levels_;
    std::string digits_;
    std::vector<SecretVector<Index>> slots_;
    SecretVector<Index> columns_; // scratch of each pass
};

extern template class SwirlTableStack<std::uint16_t>;
extern template class SwirlTableStack<std::uint32_t>;

} // namespace kalvero
