#pragma once

// Globs as ignore files and ripgrep's --glob read them: the rules of
// gitignore, with braces. A path is matched below the folder the rules
// belong to, its names joined by '/'.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::tokenize {

// What makes a pattern malformed, such as "'[' with no ']' to close it".
struct GlobError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// One pattern: '*' and '?' match within a name, never '/'; "**" as a whole
// name matches any number of names ("**/x", "a/**/x", "a/**"); [...] with
// ranges, [!...] or [^...] and the classes [:alpha:] and so on, never '/';
// {a,b} either of its alternatives, which may hold '/' and nest; '\' quotes
// the next character. A pattern with no '/' but at its end matches the last
// name at any depth; any other is anchored to the top, a leading '/' only
// saying so. A trailing '/' matches folders only. Without `braces` (as git
// reads .gitignore files) '{' and '}' stand for themselves; with them, a '}'
// that no '{' opened does.
//
// A malformed pattern throws GlobError: a '\' that quotes nothing, a '[' or
// (with `braces`) a '{' that nothing closes, a range such as [z-a]. With
// `braces` that is as ripgrep judges its globs, where '\' quotes nothing
// within [...] and [:alpha:] is no class, so [\] and [[:alpha:] are well
// formed (and mean what ripgrep reads in them); without, as git reads them.
class Glob {
public:
    explicit Glob(std::string_view pattern, bool braces = true);

    bool matches(std::string_view path, bool folder) const;

private:
    std::vector<std::string> alternatives; // the pattern with its braces expanded
    std::vector<std::vector<std::string>> alternativesNames; // when anchored: each alternative split at its '/'
    bool anchored = false;
    bool foldersOnly = false;
};

enum class GlobMatch { None, Ignore, Include };

// The lines of an ignore file, over the folder that holds it: blank lines
// and lines that begin with '#' say nothing, a leading '!' turns a line into
// an exception, trailing blanks are dropped unless quoted, and of the lines
// that match a path the last decides. Braces are read as in Glob unless
// `braces` is false. A line that is not a well-formed pattern says nothing.
class IgnoreRules {
public:
    static IgnoreRules parse(std::string_view text, bool braces = true);

    GlobMatch matched(std::string_view path, bool folder) const;
    bool empty() const { return rules.empty(); }

private:
    struct Rule {
        Glob glob;
        bool exception;
    };
    std::vector<Rule> rules;
};

// The --glob patterns of a walk: GLOB takes the files (and folders) it
// matches, !GLOB leaves them out, the last that matches decides, and once
// any GLOB without '!' is given, a file that none matches is left out. A
// malformed GLOB throws GlobError.
class GlobChoice {
public:
    explicit GlobChoice(const std::vector<std::string>& globs);

    GlobMatch matched(std::string_view path, bool folder) const;

private:
    struct Choice {
        Glob glob;
        bool include;
    };
    std::vector<Choice> choices;
    bool anyInclude = false;
};

} // namespace karvelo::tokenize
