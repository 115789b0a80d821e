// The glob matching of fnmatch(3) with no flags, in the C locale, for the
// systems that have no fnmatch: Windows.
#include "platform.h"

#include <optional>

namespace karvelo::tokenize::platform {

namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

// Whether `c` is in the character class `name`; none for an unknown name.
std::optional<bool> inClass(std::string_view name, unsigned char c) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > ' ' && c < 0x7f;
    if (name == "alpha") return upper || lower;
    if (name == "upper") return upper;
    if (name == "lower") return lower;
    if (name == "digit") return digit;
    if (name == "alnum") return upper || lower || digit;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "punct") return graph && !upper && !lower && !digit;
    if (name == "graph") return graph;
    if (name == "print") return graph || c == ' ';
    if (name == "cntrl") return c < ' ' || c == 0x7f;
    return std::nullopt;
}

// One element of a glob that stands for one character.
struct Element {
    std::size_t next = 0; // where the following element begins
    bool matches = false; // for the character it was read against
};

// The bracket expression that begins at glob[open] == '[', read against `c`;
// none when the bracket is not closed, so that the '[' stands for itself.
std::optional<Element> bracket(std::string_view glob, std::size_t open, unsigned char c) {
    std::size_t at = open + 1;
    const bool negated = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
    if (negated) ++at;
    bool found = false;
    bool valid = true; // an unknown class name makes the whole glob match nothing
    for (bool first = true;; first = false) {
        if (at >= glob.size()) return std::nullopt;
        if (glob[at] == ']' && !first) break;
        if (glob.substr(at, 2) == "[:") {
            const std::size_t close = glob.find(":]", at + 2);
            if (close != kNowhere) {
                const std::optional<bool> in = inClass(glob.substr(at + 2, close - at - 2), c);
                valid = valid && in.has_value();
                found = found || in.value_or(false);
                at = close + 2;
                continue;
            }
        }
        unsigned char low = static_cast<unsigned char>(glob[at]);
        if (low == '\\') {
            if (++at >= glob.size()) return std::nullopt;
            low = static_cast<unsigned char>(glob[at]);
        }
        ++at;
        unsigned char high = low;
        if (at + 1 < glob.size() && glob[at] == '-' && glob[at + 1] != ']') {
            std::size_t end = at + 1;
            if (glob[end] == '\\') {
                if (++end >= glob.size()) return std::nullopt;
            }
            high = static_cast<unsigned char>(glob[end]);
            at = end + 1;
        }
        found = found || (low <= c && c <= high);
    }
    return Element{at + 1, valid && found != negated};
}

// The element that begins at glob[at], read against `c`.
Element element(std::string_view glob, std::size_t at, unsigned char c) {
    switch (glob[at]) {
    case '?': return {at + 1, true};
    case '\\':
        // A lone backslash at the end quotes nothing and matches nothing.
        if (at + 1 == glob.size()) return {at + 1, false};
        return {at + 2, static_cast<unsigned char>(glob[at + 1]) == c};
    case '[':
        if (const std::optional<Element> read = bracket(glob, at, c)) return *read;
        return {at + 1, c == '['};
    default: return {at + 1, static_cast<unsigned char>(glob[at]) == c};
    }
}

} // namespace

// Each '*' can stand for any text, '/' included, so only the last one needs
// to be tried again with one character more: earlier stars could take any
// part of what a later one takes.
bool ownGlobMatches(std::string_view glob, std::string_view path) {
    std::size_t g = 0;
    std::size_t p = 0;
    std::size_t afterStar = kNowhere;
    std::size_t starTook = 0;
    while (p < path.size()) {
        if (g < glob.size() && glob[g] == '*') {
            afterStar = ++g;
            starTook = p;
            continue;
        }
        if (g < glob.size()) {
            const Element next = element(glob, g, static_cast<unsigned char>(path[p]));
            if (next.matches) {
                g = next.next;
                ++p;
                continue;
            }
        }
        if (afterStar == kNowhere) return false;
        g = afterStar;
        p = ++starTook;
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

} // namespace karvelo::tokenize::platform
