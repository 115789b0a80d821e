// The command's own glob matching, which Windows uses, held against the C
// library's fnmatch, which Linux uses: --glob must choose the same files on both.

#include "platform.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <string>

namespace {

struct GlobCase {
    std::string glob;
    std::string path;
    bool matches;
};

const GlobCase kGlobCases[] = {
    // '*' and '?' take '/' as any other character, and a leading '.' too.
    {"*.c", "a.c", true},
    {"*.c", "sub/deeper/a.c", true},
    {"*.c", "a.c.h", false},
    {"*.c", "a.h", false},
    {"sub/*", "sub/x/y.c", true},
    {"sub/*", "subway/y.c", false},
    {"*", "", true},
    {"*", ".hidden", true},
    {"", "", true},
    {"", "a", false},
    {"?", "/", true},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"**/*.h", "sub/b.h", true},
    {"**/*.h", "b.h", false},
    // A star retried further on, with stars before it.
    {"a*b*c", "axbxbxc", true},
    {"*b*b*", "abcb", true},
    {"*a*a*a", "aaXa", true},
    {"*a*a*a", "aXa", false},
    {"*x", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxy", false},
    // Bracket expressions.
    {"[abc].c", "b.c", true},
    {"[a-c]x", "dx", false},
    {"[!a-c]x", "dx", true},
    {"[^a-c]x", "bx", false},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[a-]", "-", true},
    {"[-a]", "-", true},
    {"[z-a]", "m", false},
    {"[.]x", ".x", true},
    {"[/]", "/", true},
    {"[[:digit:]]*", "7up", true},
    {"[[:alpha:]_]*", "_x", true},
    {"[[:upper:]]", "a", false},
    {"[[:space:]]", "\t", true},
    {"[[:punct:]]", "-", true},
    {"[![:alnum:]]", "a", false},
    {"[[:foo:]]", "f", false},
    {"[[:alpha:]", "a", false},
    // A '[' that opens no whole bracket stands for itself.
    {"[ab", "[ab", true},
    {"[ab", "a", false},
    {"[", "[", true},
    {"a[", "a[", true},
    {"[!]", "[!]", true},
    {"[[]", "[", true},
    // A backslash quotes the next character, in a bracket too.
    {"\\*", "*", true},
    {"\\*", "a", false},
    {"\\?x", "ax", false},
    {"a\\", "a\\", false},
    {"a\\", "a", false},
    {"[\\]]", "]", true},
    {"[a\\-z]", "-", true},
    {"[a\\-z]", "b", false},
    {"[\\a-c]", "b", true},
    // Bytes outside ASCII are matched as bytes.
    {"caf\xe9*", "caf\xe9.c", true},
    {"[\xe0-\xef]", "\xe9", true},
    {"?", "\xff", true},
    {"[!a]", "\xff", true},
};

TEST(TokenizeGlob, OwnMatchingAgreesWithFnmatch) {
    for (const GlobCase& test : kGlobCases) {
        SCOPED_TRACE("glob '" + test.glob + "', path '" + test.path + "'");
        EXPECT_EQ(fnmatch(test.glob.c_str(), test.path.c_str(), 0) == 0, test.matches);
        EXPECT_EQ(karvelo::tokenize::platform::ownGlobMatches(test.glob, test.path), test.matches);
    }
}

} // namespace
