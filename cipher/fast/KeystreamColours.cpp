#include "KeystreamColours.h"

#include "Keystream.h"

#include <stdexcept>
#include <utility>

namespace kalvero {

std::vector<Colour> KeystreamColours(std::int64_t keyLength, std::int64_t length) {
    if (length < 0) {
        throw std::invalid_argument("the keystream needs a length of 0 or more");
    }
    const std::int64_t startLength = StartLength(keyLength);
    std::vector<Colour> colours{Red};
    // The growth passes every stream length from startLength + 1 to 4 * length + K + 51, and
    // that range always reaches 3 * length.
    const std::pair<std::int64_t, Colour> changes[] = {{1, Maroon}, {2, Red}, {3, Maroon}};
    for (const auto& [multiple, colour] : changes) {
        if (multiple * length > startLength) {
            colours.push_back(colour);
        }
    }
    colours.push_back(Grey);
    colours.push_back(Silver);
    return colours;
}

} // namespace kalvero
