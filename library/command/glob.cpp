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

// A bracket expression as read from its '['.
struct Bracket {
    std::size_t next = kNowhere; // one past its ']'; kNowhere when no ']' closes it
    bool matches = false;        // for the byte it was read against
    bool reversed = false;       // one of its ranges ends before it begins, as in [z-a]
    unsigned char low = 0;       // the ends of the first such range
    unsigned char high = 0;
};

// Reads the bracket expression that begins at pattern[open] == '[' against
// `c`. With `rich`, as git reads one: '\' quotes the next byte and [:name:]
// stands for a class. Without, as ripgrep reads one: every byte for itself.
Bracket readBracket(std::string_view pattern, std::size_t open, unsigned char c, bool rich) {
    Bracket read;
    std::size_t at = open + 1;
    const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    if (negated) ++at;
    bool found = false;
    bool known = true; // an unknown class name makes the whole pattern match nothing
    for (bool first = true;; first = false) {
        if (at >= pattern.size()) return read;
        if (pattern[at] == ']' && !first) break;
        if (rich && pattern.substr(at, 2) == "[:") {
            const std::size_t close = pattern.find(":]", at + 2);
            if (close != kNowhere) {
                const std::optional<bool> in = inClass(pattern.substr(at + 2, close - at - 2), c);
                known = known && in.has_value();
                found = found || in.value_or(false);
                at = close + 2;
                continue;
            }
        }
        unsigned char low = static_cast<unsigned char>(pattern[at]);
        if (rich && low == '\\') {
            if (++at >= pattern.size()) return read;
            low = static_cast<unsigned char>(pattern[at]);
        }
        ++at;
        unsigned char high = low;
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
            std::size_t end = at + 1;
            if (rich && pattern[end] == '\\' && ++end >= pattern.size()) return read;
            high = static_cast<unsigned char>(pattern[end]);
            at = end + 1;
            if (high < low && !read.reversed) {
                read.reversed = true;
                read.low = low;
                read.high = high;
            }
        }
        found = found || (low <= c && c <= high);
    }
    read.next = at + 1;
    // A class never takes the '/' between names.
    read.matches = known && c != '/' && found != negated;
    return read;
}

// Where the bracket expression that opens at pattern[open] ends (one past its
// ']'). A checked pattern's brackets are all closed and read as git reads them.
std::size_t bracketEnd(std::string_view pattern, std::size_t open) {
    return readBracket(pattern, open, 0, true).next;
}

// The element that begins at pattern[at], read against `c`.
Element element(std::string_view pattern, std::size_t at, unsigned char c) {
    switch (pattern[at]) {
    case '?': return {at + 1, c != '/'};
    case '\\':
        // A checked pattern holds no '\' that quotes nothing; were there one, it would match nothing.
        if (at + 1 == pattern.size()) return {at + 1, false};
        return {at + 2, static_cast<unsigned char>(pattern[at + 1]) == c};
    case '[': {
        const Bracket read = readBracket(pattern, at, c, true);
        if (read.next != kNowhere) return {read.next, read.matches};
        return {at + 1, c == '['};
    }
    default: return {at + 1, static_cast<unsigned char>(pattern[at]) == c};
    }
}

std::string reversedRange(const Bracket& read) {
    return "range '" + std::string(1, static_cast<char>(read.low)) + "-" + std::string(1, static_cast<char>(read.high)) +
           "' runs backwards";
}

// Throws a GlobError for what makes `pattern` malformed, its brackets read
// as readBracket does with `rich`: a '\' that quotes nothing, a '[' or (with
// `braces`) a '{' that nothing closes, a range that runs backwards. A '}'
// with no '{' open stands for itself. `folderMark` says that a trailing '/'
// was taken off first.
void check(std::string_view pattern, bool rich, bool braces, bool folderMark) {
    int depth = 0; // of the braces open
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        if (c == '\\') {
            if (at + 1 == pattern.size())
                throw GlobError(folderMark ? "'\\' before the trailing '/' quotes nothing" : "'\\' at the end quotes nothing");
            ++at;
        } else if (c == '[') {
            const Bracket read = readBracket(pattern, at, 0, rich);
            if (read.reversed) throw GlobError(reversedRange(read));
            if (read.next == kNowhere) throw GlobError("'[' with no ']' to close it");
            at = read.next - 1;
        } else if (braces && c == '{') {
            ++depth;
        } else if (braces && c == '}' && depth > 0) {
            --depth;
        }
    }
    if (depth > 0) throw GlobError("'{' with no '}' to close it");
}

// The bracket expression from pattern[open] to pattern[end - 1], written for
// git's reading to read as ripgrep's does: each byte but '-' quoted, so that
// '\' and "[:" stand for themselves.
std::string quotedBracket(std::string_view pattern, std::size_t open, std::size_t end) {
    std::string written = "[";
    std::size_t at = open + 1;
    if (pattern[at] == '!' || pattern[at] == '^') written += pattern[at++];
    for (; at + 1 < end; ++at) {
        if (pattern[at] != '-') written += '\\';
        written += pattern[at];
    }
    return written + "]";
}

// The pattern with each bracket expression written so that git's reading
// reads what it means: what git reads in it where git can ([[:digit:]],
// [\]]), else what ripgrep does ([\], [[:alpha:]), else a '[' for itself.
// Once check has passed, git's reading leaves only the first; ripgrep's the
// last only where the two readings end a bracket apart, as in [\][][].
std::string gitReading(std::string_view pattern) {
    std::string written;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            written += pattern.substr(at++, 2);
        } else if (pattern[at] != '[') {
            written += pattern[at];
        } else if (const Bracket rich = readBracket(pattern, at, 0, true); rich.next != kNowhere && !rich.reversed) {
            written += pattern.substr(at, rich.next - at);
            at = rich.next - 1;
        } else if (const Bracket plain = readBracket(pattern, at, 0, false); plain.next != kNowhere) {
            written += quotedBracket(pattern, at, plain.next);
            at = plain.next - 1;
        } else {
            written += "\\[";
        }
    }
    return written;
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

Glob::Glob(std::string_view given, bool braces) {
    // As git and ripgrep read it, a trailing '/' marks folders even after a
    // '\', which then quotes nothing.
    if (given.ends_with('/')) {
        foldersOnly = true;
        given.remove_suffix(1);
    }
    // ripgrep judges its globs by its own reading of brackets (the one
    // without `rich`), git its ignore files by git's.
    check(given, !braces, braces, foldersOnly);
    const std::string written = gitReading(given);
    std::string_view pattern = written;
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
        if (line.empty()) continue;
        // A line that is not a well-formed pattern says nothing, as with git
        // and ripgrep: a bad line in a file the user may not own must not stop a walk.
        try {
            parsed.rules.push_back({Glob(line, braces), exception});
        } catch (const GlobError&) {
        }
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
