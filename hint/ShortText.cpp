#include "ShortText.h"

#include "Utf8.h"

#include <string_view>
#include <vector>

namespace kalvero {

namespace {

enum class Kind { Space, Small, Capital, OtherLetter, Digit, Mark };

// Marks by their place in a word: before it, between its parts, after it, or alone.
constexpr std::u32string_view Openers = U"(\"'[+„‚«»", Joiners = U"-'./:,",
                              Closers = U".,:;!?)\"']%“”‘’«»…", Alone = U"-+*/&=#@–—€§°";

bool Among(char32_t c, std::u32string_view marks) {
    return marks.find(c) != std::u32string_view::npos;
}

Kind KindOf(char32_t c) {
    if (c == ' ' || c == '\t' || c == '\n') {
        return Kind::Space;
    }
    if (c >= 'a' && c <= 'z') {
        return Kind::Small;
    }
    if (c >= 'A' && c <= 'Z') {
        return Kind::Capital;
    }
    if (c >= '0' && c <= '9') {
        return Kind::Digit;
    }
    // The Latin letters with umlauts and accents, their case not told apart; other scripts
    // would let random pairs of bytes pass as letters.
    return c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7 ? Kind::OtherLetter : Kind::Mark;
}

// The characters of `start`, each with its kind; empty when it is no text.
std::vector<std::pair<char32_t, Kind>> Characters(std::span<const std::uint8_t> start) {
    const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
    std::vector<std::pair<char32_t, Kind>> characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text.substr(at));
        if (length == 0) {
            return {};
        }
        char32_t c =
            static_cast<unsigned char>(text[at]) & (0xFFu >> (length == 1 ? 0 : length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        const bool lineEnd = c == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
        if (lineEnd) {
            c = ' ';
        }
        if ((c < 0x20 && c != '\t' && c != '\n' && !lineEnd) || (c >= 0x7F && c < 0xA0)) {
            return {};
        }
        characters.emplace_back(c, KindOf(c));
        at += length;
    }
    return characters;
}

bool IsLetter(Kind kind) {
    return kind == Kind::Small || kind == Kind::Capital || kind == Kind::OtherLetter;
}

// Letters in one of the ordinary cases from `at`: "ja", "Milch", "PIN"; past them.
std::size_t Letters(std::span<const std::pair<char32_t, Kind>> word, std::size_t at) {
    const std::size_t begin = at;
    bool small = false, capitalAfterFirst = false;
    for (; at < word.size() && IsLetter(word[at].second); ++at) {
        small = small || word[at].second == Kind::Small;
        capitalAfterFirst = capitalAfterFirst || (at > begin && word[at].second == Kind::Capital);
    }
    return small && capitalAfterFirst ? begin : at;
}

// Digits from `at`, past them.
std::size_t Digits(std::span<const std::pair<char32_t, Kind>> word, std::size_t at) {
    while (at < word.size() && word[at].second == Kind::Digit) {
        ++at;
    }
    return at;
}

// A word: an opener, then letters or digits in parts joined by one joiner each ("E-Mail",
// "12.03.2026", "+49-30"), then closers; or one sign alone ("-", "&").
bool OrdinaryWord(std::span<const std::pair<char32_t, Kind>> word) {
    if (word.size() == 1 && Among(word[0].first, Alone)) {
        return true;
    }
    std::size_t at = 0;
    if (Among(word[at].first, Openers)) {
        ++at;
    }
    const bool number = at < word.size() && word[at].second == Kind::Digit;
    for (;;) {
        const std::size_t past = number ? Digits(word, at) : Letters(word, at);
        if (past == at) {
            return false;
        }
        at = past;
        const bool joined =
            at + 1 < word.size() && Among(word[at].first, Joiners) &&
            (number ? word[at + 1].second == Kind::Digit : IsLetter(word[at + 1].second));
        if (!joined) {
            break;
        }
        ++at;
    }
    for (; at < word.size(); ++at) {
        if (!Among(word[at].first, Closers)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadsAsText(std::span<const std::uint8_t> start) {
    const auto characters = Characters(start);
    if (characters.empty()) {
        return false;
    }
    if (start.size() >= ShortestPlainText) {
        return true;
    }
    const std::span<const std::pair<char32_t, Kind>> all(characters);
    for (std::size_t begin = 0; begin < all.size();) {
        std::size_t end = begin;
        while (end < all.size() && all[end].second != Kind::Space) {
            ++end;
        }
        if (end > begin && !OrdinaryWord(all.subspan(begin, end - begin))) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

} // namespace kalvero
