#include "glob.h"

#include <optional>

namespace karvelo::tokenize {

namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

// A hostile ignore file could ask for {a,b}{a,b}... thirty times over; past
// this many alternatives the braces stand for themselves.
constexpr std::size_t kMostAlternatives = 1024;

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

// One element of a pattern that stands for one character.
struct Element {
    std::size_t next = 0; // where the following element begins
    bool matches = false; // for the character it was read against
};

// The bracket expression that begins at pattern[open] == '[', read against
// `c`; none when the bracket is not closed, so that the '[' stands for itself.
std::optional<Element> bracket(std::string_view pattern, std::size_t open, unsigned char c) {
    std::size_t at = open + 1;
    const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    if (negated) ++at;
    bool found = false;
    bool valid = true; // an unknown class name makes the whole pattern match nothing
    for (bool first = true;; first = false) {
        if (at >= pattern.size()) return std::nullopt;
        if (pattern[at] == ']' && !first) break;
        if (pattern.substr(at, 2) == "[:") {
            const std::size_t close = pattern.find(":]", at + 2);
            if (close != kNowhere) {
                const std::optional<bool> in = inClass(pattern.substr(at + 2, close - at - 2), c);
                valid = valid && in.has_value();
                found = found || in.value_or(false);
                at = close + 2;
                continue;
            }
        }
        unsigned char low = static_cast<unsigned char>(pattern[at]);
        if (low == '\\') {
            if (++at >= pattern.size()) return std::nullopt;
            low = static_cast<unsigned char>(pattern[at]);
        }
        ++at;
        unsigned char high = low;
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
            std::size_t end = at + 1;
            if (pattern[end] == '\\' && ++end >= pattern.size()) return std::nullopt;
            high = static_cast<unsigned char>(pattern[end]);
            at = end + 1;
        }
        found = found || (low <= c && c <= high);
    }
    // A class never takes the '/' between names.
    return Element{at + 1, valid && c != '/' && found != negated};
}

// Where the bracket expression that opens at pattern[open] ends (one past its
// ']'), or kNowhere when it is not closed.
std::size_t bracketEnd(std::string_view pattern, std::size_t open) {
    const std::optional<Element> read = bracket(pattern, open, 0);
    return read ? read->next : kNowhere;
}

// The element that begins at pattern[at], read against `c`.
Element element(std::string_view pattern, std::size_t at, unsigned char c) {
    switch (pattern[at]) {
    case '?': return {at + 1, c != '/'};
    case '\\':
        // A lone backslash at the end quotes nothing and matches nothing.
        if (at + 1 == pattern.size()) return {at + 1, false};
        return {at + 2, static_cast<unsigned char>(pattern[at + 1]) == c};
    case '[':
        if (const std::optional<Element> read = bracket(pattern, at, c)) return *read;
        return {at + 1, c == '['};
    default: return {at + 1, static_cast<unsigned char>(pattern[at]) == c};
    }
}

// Whether the pattern of one name matches `name`. No '*' can take a '/',
// and there is none in either, so only the last '*' needs to be tried again
// with one character more: earlier ones could take any part of what a later
// one takes.
bool nameMatches(std::string_view pattern, std::string_view name) {
    std::size_t g = 0;
    std::size_t n = 0;
    std::size_t afterStar = kNowhere;
    std::size_t starTook = 0;
    while (n < name.size()) {
        if (g < pattern.size() && pattern[g] == '*') {
            afterStar = ++g;
            starTook = n;
            continue;
        }
        if (g < pattern.size()) {
            const Element next = element(pattern, g, static_cast<unsigned char>(name[n]));
            if (next.matches) {
                g = next.next;
                ++n;
                continue;
            }
        }
        if (afterStar == kNowhere) return false;
        g = afterStar;
        n = ++starTook;
    }
    while (g < pattern.size() && pattern[g] == '*') ++g;
    return g == pattern.size();
}

// Visits the characters of `pattern` that are not quoted by '\' nor inside a
// closed bracket expression, answering whether `visit` stopped the walk.
template <class Visit>
bool forEachPlain(std::string_view pattern, Visit visit) {
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            ++at;
        } else if (pattern[at] == '[') {
            const std::size_t end = bracketEnd(pattern, at);
            if (end != kNowhere) at = end - 1;
        } else if (visit(at)) {
            return true;
        }
    }
    return false;
}

// The names of a pattern, split at its plain '/'.
std::vector<std::string> splitNames(std::string_view pattern) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    forEachPlain(pattern, [&](std::size_t at) {
        if (pattern[at] == '/') {
            names.emplace_back(pattern.substr(begin, at - begin));
            begin = at + 1;
        }
        return false;
    });
    names.emplace_back(pattern.substr(begin));
    return names;
}

std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> names;
    for (std::size_t begin = 0;;) {
        const std::size_t slash = path.find('/', begin);
        names.push_back(path.substr(begin, slash == kNowhere ? kNowhere : slash - begin));
        if (slash == kNowhere) return names;
        begin = slash + 1;
    }
}

// The first plain '{' that has its '}', with the plain ',' between them at
// its own depth; false when there is none.
bool findBraces(std::string_view pattern, std::size_t& open, std::size_t& close, std::vector<std::size_t>& commas) {
    open = kNowhere;
    int depth = 0;
    return forEachPlain(pattern, [&](std::size_t at) {
        const char c = pattern[at];
        if (c == '{') {
            if (depth++ == 0) {
                open = at;
                commas.clear();
            }
        } else if (c == ',' && depth == 1) {
            commas.push_back(at);
        } else if (c == '}' && depth > 0 && --depth == 0) {
            close = at;
            return true;
        }
        return false;
    });
}

// Every pattern that `pattern`'s braces stand for, in order; false past
// kMostAlternatives.
bool expandBraces(const std::string& pattern, std::vector<std::string>& into) {
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<std::size_t> commas;
    if (!findBraces(pattern, open, close, commas)) {
        into.push_back(pattern);
        return into.size() <= kMostAlternatives;
    }
    const std::string head = pattern.substr(0, open);
    const std::string tail = pattern.substr(close + 1);
    commas.push_back(close);
    for (std::size_t begin = open + 1; std::size_t end : commas) {
        if (!expandBraces(head + pattern.substr(begin, end - begin) + tail, into)) return false;
        begin = end + 1;
    }
    return true;
}

// Whether the names of a pattern, from `p` on, match the names of a path from
// `n` on; "**" takes any number of names, and at the end at least one.
bool namesMatch(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string_view>& path,
                std::size_t n) {
    for (; p < pattern.size(); ++p, ++n) {
        if (pattern[p] == "**") {
            if (p + 1 == pattern.size()) return n < path.size();
            for (std::size_t from = n; from <= path.size(); ++from)
                if (namesMatch(pattern, p + 1, path, from)) return true;
            return false;
        }
        if (n == path.size() || !nameMatches(pattern[p], path[n])) return false;
    }
    return n == path.size();
}

} // namespace

Glob::Glob(std::string_view pattern, bool braces) {
    // A quoted trailing '/' is a name's character, but no name holds one.
    if (pattern.ends_with('/') && !pattern.ends_with("\\/")) {
        foldersOnly = true;
        pattern.remove_suffix(1);
    }
    anchored = forEachPlain(pattern, [&](std::size_t at) { return pattern[at] == '/'; });
    if (pattern.starts_with('/')) pattern.remove_prefix(1);
    if (!braces || !expandBraces(std::string(pattern), alternatives)) alternatives = {std::string(pattern)};
    if (anchored)
        for (const std::string& alternative : alternatives) alternativesNames.push_back(splitNames(alternative));
}

bool Glob::matches(std::string_view path, bool folder) const {
    if (foldersOnly && !folder) return false;
    if (!anchored) {
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == kNowhere ? path : path.substr(slash + 1);
        for (const std::string& alternative : alternatives)
            if (nameMatches(alternative, name)) return true;
        return false;
    }
    const std::vector<std::string_view> names = splitPath(path);
    for (const std::vector<std::string>& alternative : alternativesNames)
        if (namesMatch(alternative, 0, names, 0)) return true;
    return false;
}

IgnoreRules IgnoreRules::parse(std::string_view text, bool braces) {
    IgnoreRules parsed;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        while ((line.ends_with(' ') || line.ends_with('\t')) && !line.substr(0, line.size() - 1).ends_with('\\'))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;
        const bool exception = line.starts_with('!');
        if (exception) line.remove_prefix(1);
        if (line.starts_with("\\!") || line.starts_with("\\#")) line.remove_prefix(1);
        if (!line.empty()) parsed.rules.push_back({Glob(line, braces), exception});
    }
    return parsed;
}

GlobMatch IgnoreRules::matched(std::string_view path, bool folder) const {
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule)
        if (rule->glob.matches(path, folder)) return rule->exception ? GlobMatch::Include : GlobMatch::Ignore;
    return GlobMatch::None;
}

GlobChoice::GlobChoice(const std::vector<std::string>& globs) {
    for (std::string_view glob : globs) {
        const bool include = !glob.starts_with('!');
        if (!include) glob.remove_prefix(1);
        choices.push_back({Glob(glob), include});
        anyInclude = anyInclude || include;
    }
}

GlobMatch GlobChoice::matched(std::string_view path, bool folder) const {
    for (auto choice = choices.rbegin(); choice != choices.rend(); ++choice)
        if (choice->glob.matches(path, folder)) return choice->include ? GlobMatch::Include : GlobMatch::Ignore;
    return anyInclude && !folder ? GlobMatch::Ignore : GlobMatch::None;
}

} // namespace karvelo::tokenize
