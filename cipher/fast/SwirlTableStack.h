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

// The memory that stacks use only while they make a table: the slots and a pass's columns. The
// stacks of one coder use it in turn and share one, so that a coder holding several stacks (a
// keystream's and a text's, under two passwords) needs it once.
template <typename Index> struct SwirlTableScratch {
    std::vector<SecretVector<Index>> slots;
    SecretVector<Index> columns;
};

// Index is std::uint16_t for lengths up to 65536 and std::uint32_t beyond.
template <typename Index> class SwirlTableStack {
  public:
    // On the table of the password's passes and a scratch, which must outlive the stack.
    SwirlTableStack(const SecretVector<Index>& passwordTable, SwirlTableScratch<Index>& scratch)
        : passwordTable_(&passwordTable), scratch_(&scratch) {}

    std::size_t Length() const { return passwordTable_->size(); }

    // The table of the password followed by `digits`: position k of the swirled text takes
    // position table[k] of the text. Keeps the tables of the last KeptLevels digit prefixes
    // for the next call, which goes on from the deepest one it shares.
    const SecretVector<Index>& TableFor(std::string_view digits);

    // The same table, made in slot `slot` of the scratch from the kept table of all digits but
    // the last (which TableFor keeps as well), and held there until the slot is asked for
    // again, by this stack or another on the same scratch; gives the password's table when
    // digits is empty. Tables that differ in the last digit alone are made side by side, each
    // in its own slot, without copying.
    const Index* TableInSlot(std::string_view digits, std::size_t slot);

  private:
    // Ascending block numbers ask for the deepest level anew every ten tables and for the one
    // above it every hundred: those two kept, a pass over the password's table per thousand.
    static constexpr std::size_t KeptLevels = 2;

    const SecretVector<Index>* passwordTable_;
    // levels_[d]: the password and digits_[0..d] unless emptied; those from digits_.size() on
    // are storage only.
    std::vector<SecretVector<Index>> levels_;
    std::string digits_;
    SwirlTableScratch<Index>* scratch_;
};

extern template class SwirlTableStack<std::uint16_t>;
extern template class SwirlTableStack<std::uint32_t>;

} // namespace kalvero
