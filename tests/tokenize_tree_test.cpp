// karvelo-tokenize over folders, lists of names and standard input.

#include <karvelo/command.h>

#include "support/child_process.h"
#include "support/counted_names.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kProgram = KARVELO_TOKENIZE_PATH;

// A walk's arguments after --count, the files it gives in order and its messages.
struct WalkCase {
    std::vector<std::string> args;
    std::vector<std::string> files;
    std::string errors;
};

class TokenizeTree : public testing::Test {
protected:
    // A tree with every case a walk decides: names whose byte order differs
    // from their order as whole paths ("a" before "a-c.c", though "a/" sorts
    // after "a-"), upper case before lower, hidden files and folders and a
    // binary file.
    void SetUp() override {
        dir.write("src/B.c", "B");
        dir.write("src/a/x.c", "x");
        dir.write("src/a/y.h", "y");
        dir.write("src/a-c.c", "c");
        dir.write("src/.h.c", "h");
        dir.write("src/.hid/z.c", "z");
        dir.write("src/notes.txt", "n");
        dir.write("src/bin.c", std::string("b\0in", 4));
    }

    ChildResult run(std::vector<std::string> args, const ChildInput& input = ChildInput::closed()) {
        args.insert(args.begin(), kProgram);
        return runChild(args, dir.path(), input);
    }

    // Each case lists the files it expects, in order, with one job and with four.
    void expectWalks(const std::vector<WalkCase>& cases) {
        for (const WalkCase& c : cases) {
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), "--count");
            args.push_back("-j1");
            const ChildResult one = run(args);
            EXPECT_EQ(countedNames(one.standardOutput), c.files) << c.args[0] << " " << one.standardOutput;
            EXPECT_EQ(one.standardError, textModeLines(c.errors)) << c.args[0];
            EXPECT_EQ(one.exitStatus, c.errors.empty() ? 0 : 1) << c.args[0];
            args.back() = "-j4";
            const ChildResult many = run(args);
            EXPECT_EQ(many.standardOutput, one.standardOutput) << c.args[0];
            EXPECT_EQ(many.standardError, one.standardError) << c.args[0];
        }
    }

    TempDir dir;
};

// The same tree with a link to a folder, a link back up to the root and a
// link to a file.
class TokenizeLinkedTree : public TokenizeTree {
protected:
    void SetUp() override {
        TokenizeTree::SetUp();
        std::filesystem::create_directory_symlink("a", dir.path() / "src/link");
        std::filesystem::create_directory_symlink("..", dir.path() / "src/a/up");
        std::filesystem::create_symlink("a/x.c", dir.path() / "src/alink.c");
    }
};

const std::vector<WalkCase> kWalks = {
    {{"src"}, {"src/B.c", "src/a/x.c", "src/a/y.h", "src/a-c.c", "src/notes.txt"}, ""},
    {{"src/"}, {"src/B.c", "src/a/x.c", "src/a/y.h", "src/a-c.c", "src/notes.txt"}, ""},
    {{"--hidden", "src"},
     {"src/.h.c", "src/.hid/z.c", "src/B.c", "src/a/x.c", "src/a/y.h", "src/a-c.c", "src/notes.txt"},
     ""},
    {{"--binary", "src"}, {"src/B.c", "src/a/x.c", "src/a/y.h", "src/a-c.c", "src/bin.c", "src/notes.txt"}, ""},
    // A file named by the user is tokenized, binary or hidden.
    {{"src/bin.c", "src/.h.c"}, {"src/bin.c", "src/.h.c"}, ""},
    // A file that a glob takes is taken hidden or not (but not in a hidden
    // folder, which no glob takes), as with ripgrep.
    {{"-g", "*.c", "src"}, {"src/.h.c", "src/B.c", "src/a/x.c", "src/a-c.c"}, ""},
    {{"--glob=*.c", "--glob=*.h", "src"}, {"src/.h.c", "src/B.c", "src/a/x.c", "src/a/y.h", "src/a-c.c"}, ""},
    {{"--glob=!a/*", "src"}, {"src/B.c", "src/a-c.c", "src/notes.txt"}, ""},
    {{"-g", "a/*", "-g", "!*.h", "src"}, {"src/a/x.c"}, ""},
    // The glob sees the path below the folder given, not the folder.
    {{"-g", "src/*", "src"}, {}, ""},
    {{"--count", "src/a-c.c", "src/a", "src/B.c"}, {"src/a-c.c", "src/a/x.c", "src/a/y.h", "src/B.c"}, ""},
};

TEST_F(TokenizeTree, WalksInSortedOrderWithTheChosenFiles) { expectWalks(kWalks); }

// Links are passed over unless --follow says otherwise, and then a link that
// leads back up is not followed round, and a folder already walked (src/a,
// before src/link leads to it) is not walked again.
TEST_F(TokenizeLinkedTree, WalksFollowLinksOnlyWhenAsked) {
    std::vector<WalkCase> cases = kWalks;
    cases.push_back({{"--follow", "src"},
                     {"src/B.c", "src/a/x.c", "src/a/y.h", "src/a-c.c", "src/alink.c", "src/notes.txt"},
                     "karvelo-tokenize: not following src/a/up: a symbolic link loop\n"});
    // A link named by the user is taken, as any file named is.
    cases.push_back({{"src/alink.c", "src/link"}, {"src/alink.c", "src/link/x.c", "src/link/y.h"}, ""});
    expectWalks(cases);
}

// Two links a level to the next real folder, sixteen levels deep: followed
// path by path that is 2^16 walks of the deepest folder. Each real folder is
// walked once, by the first link in sorted order.
TEST_F(TokenizeLinkedTree, FollowedLinksThatBranchWalkEachFolderOnce) {
    constexpr int kLevels = 16;
    std::vector<std::string> expected;
    std::string path = "top";
    for (int level = 0; level <= kLevels; ++level) {
        const std::filesystem::path real = level == 0 ? dir.path() / "top" : dir.path() / ("store/r" + std::to_string(level));
        dir.write((real / "f.c").lexically_relative(dir.path()), "f\n");
        if (level < kLevels) {
            const std::string next = (level == 0 ? "../store/r" : "../r") + std::to_string(level + 1);
            for (const char* link : {"a", "b"}) std::filesystem::create_directory_symlink(next, real / link);
        }
        expected.insert(expected.begin(), path + "/f.c");
        path += "/a";
    }
    const ChildResult result = run({"--count", "--follow", "top"});
    EXPECT_EQ(countedNames(result.standardOutput), expected);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
}

// A repository made by hand, as git init would leave it but for what no
// reader of ignore rules needs.
void makeRepository(const TempDir& dir, const std::string& top) {
    dir.write(top + "/.git/HEAD", "ref: refs/heads/main\n");
    std::filesystem::create_directories(dir.path() / top / ".git/objects");
    std::filesystem::create_directories(dir.path() / top / ".git/refs");
}

// Sets an environment variable, or removes it, for the child processes
// started while it lives.
class EnvironmentChange {
public:
    EnvironmentChange(const char* name, std::optional<std::string> value) : name(name) {
        if (const char* old = std::getenv(name)) before = old;
        set(value);
    }
    ~EnvironmentChange() { set(before); }
    EnvironmentChange(const EnvironmentChange&) = delete;
    EnvironmentChange& operator=(const EnvironmentChange&) = delete;

private:
    void set(const std::optional<std::string>& value) {
#if defined(_WIN32)
        _putenv_s(name, value ? value->c_str() : "");
#else
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
#endif
    }
    const char* name;
    std::optional<std::string> before;
};

// A tree of each kind of ignore rule, once in a git work tree ("repo") and
// once outside any ("plain"), which holds a repository of its own ("inner").
class TokenizeIgnore : public TokenizeTree {
protected:
    void SetUp() override {
        for (const std::string top : {"repo", "plain"}) {
            for (const char* file : {"a.c", "build/gen.c", "global.c", "keep.o", "notes.txt", "other.txt", "secret.c",
                                     "sub/s.c", "sub/s.h", "sub/skip.c", "sub/top-only.c", "sub/y.o", "top-only.c", "x.o"})
                dir.write(top + "/" + file, "x\n");
            dir.write(top + "/.gitignore", "build/\n*.o\n!keep.o\n/top-only.c\n*.txt\n");
            dir.write(top + "/sub/.gitignore", "*.h\n");
            // .ignore comes before .gitignore, and reads paths from its own folder.
            dir.write(top + "/.ignore", "!notes.txt\n/sub/skip.c\n");
        }
        makeRepository(dir, "repo");
        dir.write("repo/.git/info/exclude", "secret.c\n");
        dir.write("home/.config/git/ignore", "global.c\n");
        makeRepository(dir, "plain/inner");
        dir.write("plain/inner/.gitignore", "*.c\n");
        dir.write("plain/inner/i.c", "i\n");
        dir.write("plain/inner/i.h", "i\n");
    }

    // The user's excludes file is found from HOME.
    const EnvironmentChange home{"HOME", (dir.path() / "home").string()};
    const EnvironmentChange xdg{"XDG_CONFIG_HOME", std::nullopt};
};

std::vector<std::string> under(const std::string& top, const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    for (const std::string& file : files) paths.push_back(top + "/" + file);
    return paths;
}

const std::vector<std::string> kEveryVisibleFile = {
    "a.c",     "build/gen.c", "global.c",   "keep.o",         "notes.txt", "other.txt",  "secret.c",
    "sub/s.c", "sub/s.h",     "sub/skip.c", "sub/top-only.c", "sub/y.o",   "top-only.c", "x.o"};

TEST_F(TokenizeIgnore, WalksLeaveOutWhatIgnoreFilesAndGitSay) {
    // The Windows build has no libgit2: there only .ignore files count.
    const bool git = karvelo::command::readsGitIgnoreRules();
    std::vector<std::string> plain = kEveryVisibleFile;
    std::erase(plain, "sub/skip.c");
    std::vector<std::string> inRepository =
        git ? std::vector<std::string>{"a.c", "keep.o", "notes.txt", "sub/s.c", "sub/top-only.c"} : plain;
    std::vector<std::string> withInner = plain;
    const std::vector<std::string> inner = git ? std::vector<std::string>{"inner/i.h"}
                                               : std::vector<std::string>{"inner/i.c", "inner/i.h"};
    withInner.insert(withInner.begin() + 3, inner.begin(), inner.end());
    expectWalks({
        {{"repo"}, under("repo", inRepository), ""},
        {{"plain"}, under("plain", withInner), ""},
        // Rules of the folders above the one walked count too.
        {{"repo/sub"},
         git ? under("repo/sub", {"s.c", "top-only.c"}) : under("repo/sub", {"s.c", "s.h", "top-only.c", "y.o"}), ""},
        {{"--no-ignore", "repo"}, under("repo", kEveryVisibleFile), ""},
        // A repository's .git is never its text, ignore rules or not.
        {{"--no-ignore", "--hidden", "repo"},
         under("repo", {".gitignore", ".ignore", "a.c", "build/gen.c", "global.c", "keep.o", "notes.txt", "other.txt",
                        "secret.c", "sub/.gitignore", "sub/s.c", "sub/s.h", "sub/skip.c", "sub/top-only.c", "sub/y.o",
                        "top-only.c", "x.o"}),
         ""},
        {{"--no-ignore", "--hidden", "plain/inner"}, under("plain/inner", {".gitignore", "i.c", "i.h"}), ""},
        // A file a glob takes is taken though ignored; an ignored folder stays unwalked.
        {{"-g", "*.o", "repo"}, under("repo", {"keep.o", "sub/y.o", "x.o"}), ""},
        {{"-g", "*.c", "--no-ignore", "repo"},
         under("repo", {"a.c", "build/gen.c", "global.c", "secret.c", "sub/s.c", "sub/skip.c", "sub/top-only.c", "top-only.c"}),
         ""},
    });
}

TEST_F(TokenizeTree, TokensOfAWalkAreThoseOfTheFilesNamed) {
    const ChildResult walked = run({"--format=json", "src"});
    const ChildResult named = run({"--format=json", "src/B.c", "src/a/x.c", "src/a/y.h", "src/a-c.c", "src/notes.txt"});
    EXPECT_EQ(walked.standardOutput, named.standardOutput);
    EXPECT_NE(walked.standardOutput.find(R"({"file":"src/a/y.h","line":1,"column":1,"offset":0,"kind":"word","text":"y"})"),
              std::string::npos)
        << walked.standardOutput;
}

TEST_F(TokenizeTree, FilesFromListsNamesByLine) {
    dir.write("list.txt", "src/B.c\n\nsrc/a\nmissing.c\n");
    const ChildResult byLine = run({"--count", "--files-from=list.txt", "src/a-c.c"});
    EXPECT_EQ(countedNames(byLine.standardOutput),
              (std::vector<std::string>{"src/a-c.c", "src/B.c", "src/a/x.c", "src/a/y.h"}));
    EXPECT_EQ(byLine.standardError, textModeLines("karvelo-tokenize: can't open missing.c: No such file or directory\n"));
    EXPECT_EQ(byLine.exitStatus, 1);

    // NUL-ended names read as lines would run together into one.
    // (Not "nul.txt": Windows takes NUL, whatever its extension, for its null device.)
    dir.write("ended.txt", std::string("src/B.c\0src/a-c.c\0", 18));
    const ChildResult nul = run({"--count", "--files-from=ended.txt", "src/a-c.c"});
    EXPECT_EQ(countedNames(nul.standardOutput), (std::vector<std::string>{"src/a-c.c"}));
    EXPECT_EQ(nul.standardError, textModeLines("karvelo-tokenize: can't read the names in ended.txt: a name holds a NUL "
                                               "byte (use -0 for a list of NUL-ended names)\n"));
    EXPECT_EQ(nul.exitStatus, 1);

    const ChildResult noList = run({"--files-from=absent.txt"});
    EXPECT_EQ(noList.standardError, textModeLines("karvelo-tokenize: can't open absent.txt: No such file or directory\n"));
    EXPECT_EQ(noList.exitStatus, 1);
}

// As from find -print0: a name may hold a newline; "-" after the list is
// standard input, spent on the list, and "-" in the list a file of that name.
TEST_F(TokenizeTree, FilesFromListsNamesByNul) {
    dir.write("odd\nname.c", "odd");
    dir.write("-", "dash");
    const ChildResult byNul =
        run({"--count", "-0", "--files-from", "-", "-"}, ChildInput::pipeHolding(std::string("odd\nname.c\0src/B.c\0-\0", 21)));
    EXPECT_EQ(countedNames(byNul.standardOutput),
              (std::vector<std::string>{"<stdin>", "odd\\nname.c", "src/B.c", "-"}));
    EXPECT_NE(byNul.standardOutput.find("<stdin>: tokens 0 "), std::string::npos) << byNul.standardOutput;
    EXPECT_EQ(byNul.exitStatus, 0) << byNul.standardError;
}

// Standard input has one text: the first "-" or /dev/stdin gets it all,
// every later one is empty, whichever worker comes to it first.
TEST_F(TokenizeTree, StandardInputIsReadOnce) {
    std::string text;
    while (text.size() < 4000) text += "abcdefgh ijk\n";
    for (const char* format : {"--format=text", "--format=json"}) {
        const std::vector<std::string> args = {format, "-", "src/B.c", "-", "/dev/stdin", "-"};
        std::vector<std::string> serial = args;
        serial.push_back("-j1");
        const ChildResult one = run(serial, ChildInput::pipeHolding(text));
        EXPECT_EQ(one.exitStatus, 0) << one.standardError;
        std::string expected;
        for (std::size_t at = 0, line = 1; at < text.size(); at += 13, ++line) {
            if (std::string(format) == "--format=text") {
                expected += "<stdin>:" + std::to_string(line) + ":1: word abcdefgh\n<stdin>:" + std::to_string(line) +
                            ":10: word ijk\n<stdin>:" + std::to_string(line) + ":13: newline \\n\n";
            }
        }
        if (std::string(format) == "--format=text") {
            EXPECT_EQ(one.standardOutput, expected + "src/B.c:1:1: word B\n");
        } else {
            EXPECT_EQ(std::count(one.standardOutput.begin(), one.standardOutput.end(), '\n'), 3 * 308 + 1);
        }
        for (const char* jobs : {"-j2", "-j5"}) {
            std::vector<std::string> parallel = args;
            parallel.push_back(jobs);
            EXPECT_EQ(run(parallel, ChildInput::pipeHolding(text)).standardOutput, one.standardOutput) << jobs;
        }
    }
    const ChildResult counts = run({"--count", "-", "/dev/stdin", "-j2"}, ChildInput::pipeHolding("a b\n"));
    EXPECT_EQ(counts.standardOutput,
              "<stdin>: tokens 3 (word 2, operator 0, special 0, newline 1, literal 0, comment 0), lines 1, brace depth 0\n"
              "/dev/stdin: tokens 0 (word 0, operator 0, special 0, newline 0, literal 0, comment 0), lines 0, brace depth 0\n"
              "total: tokens 3 (word 2, operator 0, special 0, newline 1, literal 0, comment 0), lines 1, brace depth 0\n");
}

TEST_F(TokenizeTree, JsonFileNamesKeepTheirExactBytes) {
    // Two names that differ only in bytes outside UTF-8 read the same as
    // "file" and apart as "file_bytes".
    dir.write("bad\xFE.c", "p");
    dir.write("bad\xFF.c", "q");
    dir.write("caf\xC3\xA9.c", "r");
    for (const char* mode : {"--format=json", "--count"}) {
        const ChildResult result = run({"--format=json", mode, "bad\xFE.c", "bad\xFF.c", "caf\xC3\xA9.c"});
        std::istringstream in(result.standardOutput);
        std::vector<nlohmann::json> objects;
        for (std::string line; std::getline(in, line);) objects.push_back(nlohmann::json::parse(line));
        ASSERT_GE(objects.size(), 3u) << result.standardOutput;
        EXPECT_EQ(objects[0].at("file"), "bad\xEF\xBF\xBD.c") << mode;
        EXPECT_EQ(objects[0].at("file_bytes"), "626164fe2e63") << mode;
        EXPECT_EQ(objects[1].at("file"), "bad\xEF\xBF\xBD.c") << mode;
        EXPECT_EQ(objects[1].at("file_bytes"), "626164ff2e63") << mode;
        EXPECT_EQ(objects[2].at("file"), "caf\xC3\xA9.c") << mode;
        EXPECT_FALSE(objects[2].contains("file_bytes")) << mode;
    }
}

} // namespace
