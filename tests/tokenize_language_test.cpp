// karvelo-tokenize --language: each language by name or by the file's name,
// every kind counted, and what the languages refuse.
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ChildResult tokenize(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    std::vector<std::string> argv = {KARVELO_TOKENIZE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runChild(argv, folder);
}

TEST(TokenizeLanguage, AutoPicksByTheFilesName) {
    TempDir dir;
    const std::string text = "a=-1; x->*y // c\n";
    dir.write("f.c", text);
    dir.write("f.hpp", text);
    dir.write("f.txt", text);
    dir.write("include/c++/vector", text);
    const ChildResult result =
        tokenize({"--language=auto", "--count", "f.c", "f.hpp", "f.txt", "include/c++/vector"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput,
              "f.c: tokens 9 (comment 0, identifier 3, keyword 0, number 1, character 0, string 0, punctuator 5, "
              "other 0), lines 1, brace depth 0\n"
              "f.hpp: tokens 8 (comment 0, identifier 3, keyword 0, number 1, character 0, string 0, punctuator 4, "
              "other 0), lines 1, brace depth 0\n"
              "f.txt: tokens 7 (word 4, operator 2, special 1, newline 0, literal 0, comment 0), lines 1, brace depth 0\n"
              "include/c++/vector: tokens 8 (comment 0, identifier 3, keyword 0, number 1, character 0, string 0, "
              "punctuator 4, other 0), lines 1, brace depth 0\n"
              "total: tokens 32 (word 4, operator 2, special 1, newline 0, literal 0, comment 0, identifier 9, "
              "keyword 0, number 3, character 0, string 0, punctuator 13, other 0), lines 4, brace depth 0\n");
}

TEST(TokenizeLanguage, PrintsTheLanguagesKinds) {
    TempDir dir;
    dir.write("f", "int s = u8\"x\"; // c\n");
    const ChildResult result = tokenize({"--language=c++", "--comments", "--format=json", "f"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    for (const char* kind : {"\"kind\":\"keyword\",\"text\":\"int\"", "\"kind\":\"identifier\",\"text\":\"s\"",
                             "\"kind\":\"string\",\"text\":\"u8\\\"x\\\"\"", "\"kind\":\"comment\",\"text\":\"// c\""})
        EXPECT_NE(result.standardOutput.find(kind), std::string::npos) << kind << " in " << result.standardOutput;
}

TEST(TokenizeLanguage, RefusesTheGenericRulesSettings) {
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--language=c", "--mode=angle"},
                                                 std::vector<std::string>{"--language=auto", "--special=,"},
                                                 std::vector<std::string>{"--language=c++", "--no-single-quotes"}}) {
        const ChildResult result = tokenize(args, dir.path());
        EXPECT_EQ(result.exitStatus, 2) << args[0];
        EXPECT_NE(result.standardError.find("takes none of --mode, --special and --no-single-quotes"), std::string::npos)
            << result.standardError;
    }
    const ChildResult unknown = tokenize({"--language=rust"}, dir.path());
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_NE(unknown.standardError.find("--language is 'generic', 'c', 'c++' or 'auto', not 'rust'"), std::string::npos)
        << unknown.standardError;
}

} // namespace
