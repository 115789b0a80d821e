// --glob and ignore files' patterns as ripgrep reads them: the rules of
// gitignore, with braces. First the patterns alone, then the files a walk
// takes with them, against what ripgrep selects on the same tree (written out
// from its documented rules: a GLOB takes, !GLOB leaves out, the last that
// matches decides, a folder left out is not walked, and once a GLOB takes
// anything, a file that none takes is left out).

#include "glob.h"

#include "support/child_process.h"
#include "support/counted_names.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using karvelo::tokenize::Glob;
using karvelo::tokenize::GlobMatch;
using karvelo::tokenize::IgnoreRules;

const std::string kProgram = KARVELO_TOKENIZE_PATH;

struct GlobCase {
    std::string glob;
    std::string path;
    bool folder;
    bool matches;
};

const GlobCase kGlobCases[] = {
    // Without '/' a glob matches the last name, at any depth.
    {"*.c", "a.c", false, true},
    {"*.c", "sub/deeper/a.c", false, true},
    {"*.c", "a.c.h", false, false},
    {"foo.h", "sub/foo.h", false, true},
    {"foo.h", "sub/foo.h/x", false, false},
    {"a?c", "abc", false, true},
    {"a?c", "ac", false, false},
    // '*' and '?' stay within a name.
    {"sub/*.c", "sub/x.c", false, true},
    {"sub/*.c", "sub/deep/x.c", false, false},
    {"sub*x.c", "sub/x.c", false, false},
    {"sub?x.c", "sub/x.c", false, false},
    {"*", ".hidden", false, true},
    // With a '/' it is anchored to the top; a leading '/' says so alone.
    {"sub/x.c", "top/sub/x.c", false, false},
    {"/a.c", "a.c", false, true},
    {"/a.c", "sub/a.c", false, false},
    // "**" as a whole name: any number of folders, none included, and at
    // the end anything below, but not the folder itself.
    {"**/*.c", "a.c", false, true},
    {"**/*.c", "x/y/a.c", false, true},
    {"a/**/b", "a/b", false, true},
    {"a/**/b", "a/x/y/b", false, true},
    {"a/**/b", "a/x/y/bc", false, false},
    {"a/**", "a/x/y", false, true},
    {"a/**", "a", true, false},
    {"**", "x/y", false, true},
    // Elsewhere '**' is a '*'.
    {"a**b", "axxb", false, true},
    {"a**b", "ax/xb", false, false},
    // A trailing '/' matches folders only.
    {"vendor/", "vendor", true, true},
    {"vendor/", "vendor", false, false},
    {"vendor/", "x/vendor", true, true},
    // Braces, which may hold '/' and nest; the glob's own '/' anchors them all.
    {"*.{c,h}", "x/a.h", false, true},
    {"*.{c,h}", "a.cpp", false, false},
    {"{sub,vendor}/*.c", "vendor/v.c", false, true},
    {"{sub,vendor}/*.c", "x/vendor/v.c", false, false},
    {"a{b,c{d,e}}f", "acef", false, true},
    {"a{b,c{d,e}}f", "acf", false, false},
    {"{,x}a.c", "a.c", false, true},
    {"\\{a,b}", "{a,b}", false, true},
    {"[{]a,b}", "{a,b}", false, true},
    {"\\{a,b", "{a,b", false, true},
    // A '}' that no '{' opened stands for itself.
    {"*.c}", "a.c}", false, true},
    {"*.c}", "a.c", false, false},
    {"}", "}", false, true},
    {"{a,b}}", "b}", false, true},
    {"{a,b}}", "b", false, false},
    // Bracket expressions, never taking '/'.
    {"[abc].c", "b.c", false, true},
    {"[!a-c]x", "dx", false, true},
    {"[^a-c]x", "bx", false, false},
    {"[]]", "]", false, true},
    {"[[:digit:]]*", "7up", false, true},
    {"[[:foo:]]", "f", false, false},
    {"a[/]b", "a/b", false, false},
    {"\\[ab", "[ab", false, true},
    // Where git's reading of a bracket finds no ']' to close it, ripgrep's
    // is taken: '\' and "[:" stand for themselves.
    {"[\\]", "\\", false, true},
    {"[a\\]", "\\", false, true},
    {"[a\\]", "a", false, true},
    {"[[:alpha:]", "[", false, true},
    {"[[:alpha:]", ":", false, true},
    {"[[:alpha:]", "b", false, false},
    {"[!\\]", "\\", false, false},
    {"[!\\]", "x", false, true},
    // A backslash quotes.
    {"\\*", "*", false, true},
    {"\\*", "a", false, false},
    // A quoted '\\' before a trailing '/' is the name's last character.
    {"a\\\\/", "a\\", true, true},
    {"a\\\\/", "a\\", false, false},
    // Bytes outside ASCII are matched as bytes.
    {"caf\xe9*", "caf\xe9.c", false, true},
    {"?", "\xff", false, true},
};

TEST(TokenizeGlob, PatternsFollowTheRulesOfGitignoreWithBraces) {
    for (const GlobCase& test : kGlobCases) {
        EXPECT_EQ(Glob(test.glob).matches(test.path, test.folder), test.matches)
            << "glob '" << test.glob << "', " << (test.folder ? "folder" : "file") << " '" << test.path << "'";
    }
}

// Malformed patterns, and why, as ripgrep judges its globs (`braces`) and
// as git reads ignore files (without): ripgrep reads no '\' within [...].
struct MalformedCase {
    std::string glob;
    bool braces;
    std::string reason;
};

const std::string kUnclosedBrace = "'{' with no '}' to close it";
const std::string kUnclosedBracket = "'[' with no ']' to close it";
const std::string kDanglingQuote = "'\\' at the end quotes nothing";

const MalformedCase kMalformed[] = {
    {"*.{c,h", true, kUnclosedBrace},
    {"{a,b", true, kUnclosedBrace},
    {"{", true, kUnclosedBrace},
    {"{a,{b}", true, kUnclosedBrace},
    {"{a,b\\}", true, kUnclosedBrace},
    {"x}{", true, kUnclosedBrace},
    {"[", true, kUnclosedBracket},
    {"*.[ch", true, kUnclosedBracket},
    {"[ab", false, kUnclosedBracket},
    {"[]", true, kUnclosedBracket},
    {"[!]", true, kUnclosedBracket},
    {"[^]", false, kUnclosedBracket},
    {"[\\", true, kUnclosedBracket},
    {"[\\]", false, kUnclosedBracket},
    {"[[:alpha:]", false, kUnclosedBracket},
    // A bracket's trouble is found before its brace's.
    {"{[,}", true, kUnclosedBracket},
    {"a\\", true, kDanglingQuote},
    {"a\\", false, kDanglingQuote},
    {"\\", true, kDanglingQuote},
    {"a\\\\\\", true, kDanglingQuote},
    {"{a\\", true, kDanglingQuote},
    {"a\\/", true, "'\\' before the trailing '/' quotes nothing"},
    {"[z-a].c", true, "range 'z-a' runs backwards"},
    {"[z-a].c", false, "range 'z-a' runs backwards"},
    {"[a-cz-a]", true, "range 'z-a' runs backwards"},
    // ... and before its want of a ']'.
    {"[z-a", true, "range 'z-a' runs backwards"},
    {"[\\z-a]", true, "range 'z-a' runs backwards"},
    {"[a-\\z]", true, "range 'a-\\' runs backwards"},
    {"[a-\\", true, "range 'a-\\' runs backwards"},
};

TEST(TokenizeGlob, MalformedPatternsSayWhatIsWrong) {
    for (const MalformedCase& test : kMalformed) {
        const std::string shown = "'" + test.glob + "'" + (test.braces ? "" : " without braces");
        try {
            Glob(test.glob, test.braces);
            ADD_FAILURE() << shown << " was taken";
        } catch (const karvelo::tokenize::GlobError& error) {
            EXPECT_EQ(error.what(), test.reason) << shown;
        }
    }
    // What is malformed one way may be well formed the other.
    EXPECT_TRUE(Glob("{a,b", false).matches("{a,b", false));
    EXPECT_TRUE(Glob("[\\]]", false).matches("]", false));
    EXPECT_TRUE(Glob("[\\]", true).matches("\\", false));
}

// A malformed line in an ignore file says nothing, and the lines around it
// still count.
TEST(TokenizeGlob, IgnoreFilesPassOverMalformedLines) {
    const IgnoreRules rules = IgnoreRules::parse("*.{c,h\n*.txt\n[ab\n!keep.txt\na\\\n[z-a]\n");
    const std::vector<std::pair<std::string, GlobMatch>> cases = {
        {"x.txt", GlobMatch::Ignore}, {"keep.txt", GlobMatch::Include}, {"x.{c,h", GlobMatch::None},
        {"x.c", GlobMatch::None},     {"[ab", GlobMatch::None},         {"a", GlobMatch::None},
        {"a\\", GlobMatch::None},     {"z", GlobMatch::None},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(rules.matched(path, false), expected) << path;

    // As git reads them a '{' stands for itself, and [\] is not closed.
    const IgnoreRules git = IgnoreRules::parse("*.{c,h\n[\\]\n*.txt\n", false);
    EXPECT_EQ(git.matched("x.{c,h", false), GlobMatch::Ignore);
    EXPECT_EQ(git.matched("\\", false), GlobMatch::None);
    EXPECT_EQ(git.matched("[]", false), GlobMatch::None);
    EXPECT_EQ(git.matched("x.txt", false), GlobMatch::Ignore);
    EXPECT_TRUE(IgnoreRules::parse("[\n{\n", true).empty());
}

TEST(TokenizeGlob, IgnoreFilesLastMatchingLineDecides) {
    const IgnoreRules rules = IgnoreRules::parse("# a comment\n\n*.h\n!keep.h\nbuild/  \n\\#odd\n\\!bang\r\nspace\\ \n");
    const std::vector<std::pair<std::string, GlobMatch>> cases = {
        {"x.h", GlobMatch::Ignore},    {"sub/keep.h", GlobMatch::Include}, {"x.c", GlobMatch::None},
        {"#odd", GlobMatch::Ignore},   {"!bang", GlobMatch::Ignore},       {"# a comment", GlobMatch::None},
        {"space ", GlobMatch::Ignore}, {"space", GlobMatch::None},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(rules.matched(path, false), expected) << path;
    EXPECT_EQ(rules.matched("build", true), GlobMatch::Ignore) << "trailing blanks are dropped";
    EXPECT_EQ(rules.matched("build", false), GlobMatch::None);
    EXPECT_TRUE(IgnoreRules::parse("# only a comment\n\n").empty());
}

// A hostile pattern's braces cannot make it expand without end: past a
// bound they stand for themselves.
TEST(TokenizeGlob, BracesExpandWithinABound) {
    std::string many;
    for (int i = 0; i < 30; ++i) many += "{a,b}";
    EXPECT_TRUE(Glob(many).matches(many, false));
    EXPECT_FALSE(Glob(many).matches(std::string(30, 'a'), false));
}

struct ChoiceCase {
    std::vector<std::string> globs;
    std::vector<std::string> files; // what ripgrep --files with the same globs lists, in the walk's order
};

const ChoiceCase kChoices[] = {
    {{"*.{c,h}"},
     // A file that a glob takes is taken hidden or not, as ripgrep does.
     {"./.hid.c", "./a.c", "./a.h", "./foo.h", "./src/vendor/z.c", "./sub/deep/foo.h", "./sub/deep/y.c",
      "./sub/foo.h", "./sub/x.c", "./vendor/inner/w.h", "./vendor/v.c"}},
    {{"*.[ch]", "!*.h"}, {"./.hid.c", "./a.c", "./src/vendor/z.c", "./sub/deep/y.c", "./sub/x.c", "./vendor/v.c"}},
    // A folder that a !GLOB matches is not walked, at any depth.
    {{"!vendor"},
     {"./a.c", "./a.h", "./b.cpp", "./docs/readme.txt", "./foo.h", "./sub/deep/foo.h", "./sub/deep/y.c",
      "./sub/foo.h", "./sub/x.c"}},
    {{"!/vendor/"},
     {"./a.c", "./a.h", "./b.cpp", "./docs/readme.txt", "./foo.h", "./src/vendor/z.c", "./sub/deep/foo.h",
      "./sub/deep/y.c", "./sub/foo.h", "./sub/x.c"}},
    {{"foo.h"}, {"./foo.h", "./sub/deep/foo.h", "./sub/foo.h"}},
    {{"**/*.c"}, {"./.hid.c", "./a.c", "./src/vendor/z.c", "./sub/deep/y.c", "./sub/x.c", "./vendor/v.c"}},
    {{"sub/*.c"}, {"./sub/x.c"}},
    {{"sub/**"}, {"./sub/deep/foo.h", "./sub/deep/y.c", "./sub/foo.h", "./sub/x.c"}},
    {{"sub/**/foo.h"}, {"./sub/deep/foo.h", "./sub/foo.h"}},
    {{"{sub,vendor}/*.c"}, {"./sub/x.c", "./vendor/v.c"}},
    // The last glob that matches decides.
    {{"*.c", "!sub/**"}, {"./.hid.c", "./a.c", "./src/vendor/z.c", "./vendor/v.c"}},
    // ... for folders too: sub/deep is left out, and not walked, before *.c sees y.c.
    {{"!sub/**", "*.c"}, {"./.hid.c", "./a.c", "./src/vendor/z.c", "./sub/x.c", "./vendor/v.c"}},
    // Only !GLOBs: what none leaves out is taken, hidden files still not.
    {{"!*.c", "!*.txt"},
     {"./a.h", "./b.cpp", "./foo.h", "./sub/deep/foo.h", "./sub/foo.h", "./vendor/inner/w.h"}},
    // A folder's name takes none of its files.
    {{"sub"}, {}},
    {{"?.c"}, {"./a.c", "./src/vendor/z.c", "./sub/deep/y.c", "./sub/x.c", "./vendor/v.c"}},
    {{"/?.c"}, {"./a.c"}},
};

TEST(TokenizeGlob, WalksTakeWhatRipgrepTakes) {
    TempDir dir;
    for (const char* file : {"a.c", "a.h", "b.cpp", "foo.h", ".hid.c", "docs/readme.txt", "sub/foo.h", "sub/x.c",
                             "sub/deep/y.c", "sub/deep/foo.h", "vendor/v.c", "vendor/inner/w.h", "src/vendor/z.c"})
        dir.write(file, "x\n");
    for (const ChoiceCase& c : kChoices) {
        std::vector<std::string> argv = {kProgram, "--count", "-j1"};
        std::string shown;
        for (const std::string& glob : c.globs) {
            argv.push_back("--glob=" + glob);
            shown += " -g '" + glob + "'";
        }
        argv.push_back(".");
        const ChildResult result = runChild(argv, dir.path());
        EXPECT_EQ(countedNames(result.standardOutput), c.files) << shown;
        EXPECT_EQ(result.standardError, "") << shown;
        EXPECT_EQ(result.exitStatus, 0) << shown;
    }
}

// A malformed glob stops the run before any walk, as with ripgrep: one line
// that names it and what is wrong, and status 2. '!' is part of the glob.
TEST(TokenizeGlob, MalformedGlobsAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string glob;
        std::string reason;
    };
    const Case cases[] = {
        {{"-g", "*.{c,h"}, "*.{c,h", kUnclosedBrace},
        {{"-g", "["}, "[", kUnclosedBracket},
        {{"-g", "*.[ch"}, "*.[ch", kUnclosedBracket},
        {{"-g", "!{vendor"}, "!{vendor", kUnclosedBrace},
        {{"-g", "a\\"}, "a\\", kDanglingQuote},
        {{"-g", "[z-a].c"}, "[z-a].c", "range 'z-a' runs backwards"},
        {{"--glob=sub/{a,b"}, "sub/{a,b", kUnclosedBrace},
        {{"--glob", "!*.[ch"}, "!*.[ch", kUnclosedBracket},
        // After a well-formed one, and before an input that does not exist.
        {{"-g", "*.c", "-g", "{"}, "{", kUnclosedBrace},
        {{"-g", "[", "missing"}, "[", kUnclosedBracket},
    };
    TempDir dir;
    dir.write("a.c", "x\n");
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kProgram, "--count"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back(".");
        const ChildResult result = runChild(argv, dir.path());
        EXPECT_EQ(result.standardError, textModeLines("karvelo-tokenize: --glob '" + c.glob + "': " + c.reason +
                                                      " (try 'karvelo-tokenize --help')\n"));
        EXPECT_EQ(result.standardOutput, "") << c.glob;
        EXPECT_EQ(result.exitStatus, 2) << c.glob;
    }
}

// Globs that look unfinished but are well formed: a '}' that no '{' opened
// stands for itself, and a bracket that git's reading leaves open is read as
// ripgrep reads it. A malformed line of an ignore file, which ripgrep passes
// over (saying so) and git says nothing of, stops no walk.
TEST(TokenizeGlob, WalksTakeWhatRipgrepTakesOfOddGlobs) {
    TempDir dir;
    for (const char* file : {"a", "a.c", "a.c}", "b}", "x.{c,h", "[", "z", "}", "notes.txt"})
        dir.write(file, "x\n");
    dir.write(".ignore", "*.{c,h\n*.txt\n[\n");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"*.c}", {"./a.c}"}},
        {"}", {"./}"}},
        {"{a,b}}", {"./b}"}},
        {"[}]", {"./}"}},
        {"[[:alpha:]", {"./[", "./a"}},
        {"!*}", {"./[", "./a", "./a.c", "./x.{c,h", "./z"}},
    };
    for (const auto& [glob, files] : cases) {
        const ChildResult result = runChild({kProgram, "--count", "-j1", "-g", glob, "."}, dir.path());
        EXPECT_EQ(countedNames(result.standardOutput), files) << glob;
        EXPECT_EQ(result.standardError, "") << glob;
        EXPECT_EQ(result.exitStatus, 0) << glob;
    }
}

} // namespace
