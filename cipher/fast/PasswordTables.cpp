#include "PasswordTables.h"

#include "ComposedPasswordSwirl.h"
#include "SecretMemory.h"
#include "SignalsHeld.h"
#include "SwirlPass.h"
#include "TableSwirlPass.h"

#include <algorithm>
#include <future>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace kalvero {
namespace {

// Below this many moves (passes times length) one thread composes faster than several start.
constexpr std::size_t MovesPerThread = std::size_t{1} << 24;

// The passes of `keyBytes` over the table, first byte first.
template <typename Index>
void AppendPasses(SecretVector<Index>& table, std::span<const std::uint8_t> keyBytes) {
    SecretVector<Index> next(table.size());
    SecretVector<Index> columns;
    for (const std::uint8_t keyByte : keyBytes) {
        // The sum is an int, so key byte 255 gives pass value 256 instead of wrapping to 0.
        const SwirlPassLayout layout = MakeSwirlPassLayout(table.size(), keyByte + 1);
        if (!IsIdentity(layout)) {
            ApplySwirlPassBySquares(layout, table.data(), next.data(), columns);
            table.swap(next);
        }
    }
}

template <typename Index>
SecretVector<Index> ComposeFromIdentity(std::span<const std::uint8_t> keyBytes,
                                        std::size_t length) {
    SecretVector<Index> table(length);
    // From table[k] = k the passes rearrange positions instead of text, so the result tells where
    // each byte comes from.
    std::iota(table.begin(), table.end(), Index{0});
    AppendPasses(table, keyBytes);
    return table;
}

// Passes compose associatively: the table of a password is that of its first part read through
// the table of the rest, so parts can be composed side by side.
template <typename Index>
SecretVector<Index> Compose(std::span<const std::uint8_t> password, std::size_t length,
                            unsigned threads) {
    const std::size_t moves = password.size() * length;
    const std::size_t parts =
        std::clamp<std::size_t>(moves / MovesPerThread, 1, std::max(threads, 1u));
    if (parts == 1) {
        return ComposeFromIdentity<Index>(password, length);
    }
    std::vector<std::future<SecretVector<Index>>> composed;
    const std::size_t partLength = (password.size() + parts - 1) / parts;
    {
        // The helpers start with every signal held: a signal is handled on a thread the front
        // end chose, never on one of these.
        const SignalsHeld held;
        for (std::size_t first = 0; first < password.size(); first += partLength) {
            const auto part =
                password.subspan(first, std::min(partLength, password.size() - first));
            composed.push_back(std::async(std::launch::async, [part, length] {
                return ComposeFromIdentity<Index>(part, length);
            }));
        }
    }
    SecretVector<Index> table = composed.front().get();
    SecretVector<Index> next(length);
    for (std::size_t p = 1; p < composed.size(); ++p) {
        const SecretVector<Index> rest = composed[p].get();
        for (std::size_t k = 0; k < length; ++k) {
            next[k] = table[rest[k]];
        }
        table.swap(next);
    }
    return table;
}

PositionTable ComposeTable(std::span<const std::uint8_t> password, std::size_t length,
                           unsigned threads) {
    if (length == 0) {
        throw std::invalid_argument("a swirl table needs a length of at least 1");
    }
    // The largest position is length - 1, so a length of 65536 still fits 16 bits. Zero is refused
    // first because the subtraction would wrap.
    if (length - 1 <= std::numeric_limits<std::uint16_t>::max()) {
        return Compose<std::uint16_t>(password, length, threads);
    }
    if (length - 1 <= std::numeric_limits<std::uint32_t>::max()) {
        return Compose<std::uint32_t>(password, length, threads);
    }
    throw std::invalid_argument("a swirl table length beyond 32-bit positions");
}

// `action` on the storage of both tables.
void ForEachTable(const ComposedPasswordSwirl& tables, void (*action)(const void*, std::size_t)) {
    for (const PositionTable* table : {&tables.text, &tables.stream}) {
        std::visit([action](const auto& t) { action(t.data(), t.size() * sizeof(t[0])); }, *table);
    }
}

} // namespace

ComposedPasswordSwirl ComposePasswordSwirl(std::span<const std::uint8_t> password,
                                           std::size_t length, unsigned threads) {
    // The two tables may differ in width: length 16379 fits 16 bits, but its stream of 65537 does
    // not.
    return ComposedPasswordSwirl{length, ComposeTable(password, length, threads),
                                 ComposeTable(password, 4 * length + 21, threads)};
}

PasswordTables::PasswordTables(std::span<const std::uint8_t> password,
                               std::span<const std::size_t> lengths, unsigned threads)
    : password_(password.begin(), password.end()) {
    if (password_.empty()) {
        throw std::invalid_argument("the password tables need a password of at least one byte");
    }
    for (const std::size_t length : lengths) {
        if (Find(length) == nullptr) {
            lengths_.push_back(ComposePasswordSwirl(password_, length, threads));
        }
    }
    // Kept out of swap for the run: whoever has them codes and decodes like the password. The
    // password's own pages are locked already.
    for (const ComposedPasswordSwirl& tables : lengths_) {
        ForEachTable(tables, LockInMemory);
    }
}

PasswordTables::~PasswordTables() {
    for (const ComposedPasswordSwirl& tables : lengths_) {
        ForEachTable(tables, UnlockFromMemory);
    }
    // The password's pages and the tables wipe themselves as they are given back.
}

void PasswordTables::Replace(std::span<const std::uint8_t> password) {
    if (password.empty()) {
        throw std::invalid_argument("the password tables need a password of at least one byte");
    }
    for (const ComposedPasswordSwirl& tables : lengths_) {
        ForEachTable(tables, UnlockFromMemory);
    }
    lengths_.clear();
    Wipe(password_);
    // Room for a longer password to come, so that most take no new pages.
    constexpr std::size_t Room = 256;
    if (password_.capacity() < password.size()) {
        password_.reserve(std::max(password.size(), Room));
    }
    password_.assign(password.begin(), password.end());
}

const ComposedPasswordSwirl* PasswordTables::Find(std::size_t length) const {
    const auto found = std::find_if(lengths_.begin(), lengths_.end(), [length](const auto& tables) {
        return tables.length == length;
    });
    return found == lengths_.end() ? nullptr : &*found;
}

} // namespace kalvero
