#include "escaping.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace std::string_literals;
using karvelo::tokenize::appendEscapedText;
using karvelo::tokenize::appendJsonString;

namespace {

const std::string kProgram = KARVELO_TOKENIZE_PATH;

// Every kind of token, a pushback ("+" before "/*"), a literal and a comment
// across lines.
const std::string kFixture = "int x = a+/*c*/b;\n"
                             "s = \"multi\n"
                             "line\" + 'q';\n"
                             "/* block\n"
                             "comment */ y // end\n";

struct ExpectedToken {
    int line;
    int column;
    int offset;
    std::string kind;
    std::string text;
};

const std::vector<ExpectedToken> kFixtureTokens = {
    {1, 1, 0, "word", "int"},
    {1, 5, 4, "word", "x"},
    {1, 7, 6, "operator", "="},
    {1, 9, 8, "word", "a"},
    {1, 10, 9, "operator", "+"},
    {1, 11, 10, "comment", "/*c*/"},
    {1, 16, 15, "word", "b"},
    {1, 17, 16, "special", ";"},
    {1, 18, 17, "newline", "\n"},
    {2, 1, 18, "word", "s"},
    {2, 3, 20, "operator", "="},
    {2, 5, 22, "literal", "\"multi\nline\""},
    {3, 7, 35, "operator", "+"},
    {3, 9, 37, "literal", "'q'"},
    {3, 12, 40, "special", ";"},
    {3, 13, 41, "newline", "\n"},
    {4, 1, 42, "comment", "/* block\ncomment */"},
    {5, 12, 62, "word", "y"},
    {5, 14, 64, "comment", "// end"},
    {5, 20, 70, "newline", "\n"},
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

class TokenizeCommand : public testing::Test {
protected:
    ChildResult run(std::vector<std::string> args, const ChildInput& input = ChildInput::closed(),
                    ChildOutput output = ChildOutput::Captured) {
        args.insert(args.begin(), kProgram);
        return runChild(args, dir.path(), input, output);
    }
    std::string write(const std::string& name, const std::string& content) {
        dir.write(name, content);
        return name;
    }
    TempDir dir;
};

TEST_F(TokenizeCommand, TextOutputGivesPositionKindAndEscapedText) {
    const ChildResult result = run({"--comments", write("fixture.c", kFixture)});
    std::string expected;
    for (const ExpectedToken& t : kFixtureTokens) {
        std::string text;
        appendEscapedText(text, t.text);
        expected += "fixture.c:" + std::to_string(t.line) + ":" + std::to_string(t.column) + ": " + t.kind + " " +
                    text + "\n";
    }
    EXPECT_EQ(result.standardOutput, expected);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
    // One token a line, whatever the token holds.
    EXPECT_EQ(lines(result.standardOutput).size(), kFixtureTokens.size());
}

TEST_F(TokenizeCommand, JsonOutputParsesToTheTokens) {
    const ChildResult result = run({"--format=json", "--comments", write("fixture.c", kFixture)});
    const std::vector<std::string> objects = lines(result.standardOutput);
    ASSERT_EQ(objects.size(), kFixtureTokens.size()) << result.standardOutput;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const nlohmann::json token = nlohmann::json::parse(objects[i]);
        const ExpectedToken& expected = kFixtureTokens[i];
        EXPECT_EQ(token.at("file"), "fixture.c");
        EXPECT_EQ(token.at("line"), expected.line) << objects[i];
        EXPECT_EQ(token.at("column"), expected.column) << objects[i];
        EXPECT_EQ(token.at("offset"), expected.offset) << objects[i];
        EXPECT_EQ(token.at("kind"), expected.kind) << objects[i];
        EXPECT_EQ(token.at("text"), expected.text) << objects[i];
        EXPECT_FALSE(token.contains("bytes")) << objects[i];
    }
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(TokenizeCommand, JsonStaysValidForAnyBytes) {
    const std::string bytes = "caf\xC3\xA9 \"\x01\t\\\\\" \xFE\xC3(";
    const ChildResult result = run({"--format=json", write("odd.c", bytes)});
    std::vector<nlohmann::json> tokens;
    for (const std::string& line : lines(result.standardOutput)) tokens.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(tokens.size(), 5u) << result.standardOutput;
    EXPECT_EQ(tokens[1].at("text"), "\xC3\xA9") << "valid UTF-8 passes through";
    EXPECT_FALSE(tokens[1].contains("bytes"));
    EXPECT_EQ(tokens[2].at("text"), "\"\x01\t\\\\\"");
    EXPECT_EQ(tokens[3].at("text"), "\xEF\xBF\xBD\xEF\xBF\xBD") << "each stray byte is U+FFFD";
    EXPECT_EQ(tokens[3].at("bytes"), "fec3");
    EXPECT_EQ(tokens[4].at("kind"), "special");
}

TEST(Escaping, TextAndJsonForms) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "a+b", "a+b", "a+b"},
        {"blanks", "a\tb\nc\rd", "a\\tb\\nc\\x0dd", "a\\tb\\nc\\rd"},
        {"backslash and quote", "\\\"", "\\\\\"", "\\\\\\\""},
        {"control bytes", "\x01\x1f\x7f"s, "\\x01\\x1f\\x7f", "\\u0001\\u001f\\u007f"},
        {"NUL", "a\0b"s, "a\\x00b", "a\\u0000b"},
        {"two, three and four byte UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"stray continuation", "\x80", "\\x80", "\xEF\xBF\xBD"},
        {"truncated sequence", "\xE2\x82", "\\xe2\\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong form", "\xC0\xAF", "\\xc0\\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"0xFF", "\xFF", "\\xff", "\xEF\xBF\xBD"},
        // Valid UTF-8 that readers may take for a line's end.
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        {"C1 controls", "\xC2\x85\xC2\x80\xC2\x9F", "\\xc2\\x85\\xc2\\x80\\xc2\\x9f", "\\u0085\\u0080\\u009f"},
        {"past the C1 controls", "\xC2\xA0\xE2\x80\xA7", "\xC2\xA0\xE2\x80\xA7", "\xC2\xA0\xE2\x80\xA7"},
    };
    for (const Case& c : cases) {
        std::string text;
        appendEscapedText(text, c.bytes);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.name;
        std::string json;
        appendJsonString(json, c.bytes);
        EXPECT_EQ(json, c.json) << c.name;
        EXPECT_TRUE(nlohmann::json::accept("\"" + json + "\"")) << c.name << ": not valid JSON";
    }
}

// Readers that split lines as Python's str.splitlines does (at NEL, the line
// and paragraph separators and the C0 separators too) see one line a token.
TEST_F(TokenizeCommand, JsonLinesSplitOnlyAtTheirEnds) {
    const std::string text = "\"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d\x1c\x1d\x1e\x0b\x0c\r\" x\n";
    const ChildResult result = run({"--format=json", write("lines.c", text)});
    std::size_t pieces = 1;
    for (const char* separator : {"\n", "\r", "\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        for (std::size_t at = result.standardOutput.find(separator); at != std::string::npos;
             at = result.standardOutput.find(separator, at + 1))
            ++pieces;
    EXPECT_EQ(pieces, 3 + 1) << "three tokens, one line each, and what follows the last line end: "
                             << result.standardOutput;
    const std::vector<std::string> objects = lines(result.standardOutput);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(objects[0]).at("text"), text.substr(0, text.find(" x")));
}

TEST_F(TokenizeCommand, ParallelOutputIsTheSameAsSerial) {
    // Its output, over 1 MiB, is more than a waiting input may hold.
    std::string big;
    while (big.size() < (256u << 10)) big += "for (int i = 0; i < n; ++i) { s += \"x\\n\"; } // loop\n";
    const std::vector<std::string> files = {
        write("fixture.c", kFixture), write("big.c", big),   "missing.c",
        write("empty.c", ""),         write("odd.c", "\xFE x"), write("big2.c", big + kFixture),
        write("small.c", "a b c"),
    };
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--format=json"}, {"--count"}, {"--comments", "--format=json"}}) {
        std::vector<std::string> args = extra;
        args.insert(args.end(), files.begin(), files.end());
        std::vector<std::string> serial = args;
        serial.push_back("-j1");
        const ChildResult one = run(serial);
        ASSERT_GT(one.standardOutput.size(), 0u);
        for (const char* jobs : {"-j4", "--jobs=7"}) {
            std::vector<std::string> parallel = args;
            parallel.push_back(jobs);
            const ChildResult many = run(parallel);
            EXPECT_TRUE(many.standardOutput == one.standardOutput) << jobs << " output differs";
            EXPECT_EQ(many.standardError, one.standardError) << jobs;
            EXPECT_EQ(many.exitStatus, one.exitStatus) << jobs;
        }
        EXPECT_EQ(one.exitStatus, 1);
        EXPECT_EQ(one.standardError, textModeLines("karvelo-tokenize: can't open missing.c: No such file or directory\n"));
    }
}

TEST_F(TokenizeCommand, UsageErrorsGiveOneLineAndStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},         {"-x"},          {"--mode=square"}, {"--mode"},         {"--format=xml"},
        {"--jobs=0"},        {"-j", "many"},  {"--jobs=2000"},   {"--special=\\q"}, {"--special=a\\"},
        {"--comments=yes"},  {"--count=1"},    {"--co"},          {"-j"},            {"--color=sometimes"},
        {"--files-from"},    {"--format=html", "--count"},      {"--progress=yes"}, {"-V1"},
        {"--blanks=1"},      {"--tab-width"},  {"--tab-width=0"}, {"--tab-width=65"}, {"--tab-width=8x"},
    };
    for (const std::vector<std::string>& args : cases) {
        const ChildResult result = run(args);
        EXPECT_EQ(result.exitStatus, 2) << args[0];
        EXPECT_EQ(result.standardOutput, "") << args[0];
        ASSERT_EQ(lines(result.standardError).size(), 1u) << result.standardError;
        EXPECT_TRUE(result.standardError.starts_with("karvelo-tokenize: ")) << result.standardError;
        EXPECT_TRUE(result.standardError.ends_with(textModeLines(" (try 'karvelo-tokenize --help')\n")))
            << result.standardError;
    }
}

// An abbreviation that fits several options names them all; one that fits
// none says it is unknown.
TEST_F(TokenizeCommand, AmbiguousAbbreviationsListTheirCandidates) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--fo", "option '--fo' is ambiguous: --follow, --format"},
        {"--co=1", "option '--co' is ambiguous: --color, --comments, --count"},
        {"--no", "option '--no' is ambiguous: --no-ignore, --no-progress, --no-single-quotes"},
        {"--bogus", "unknown option '--bogus'"},
    };
    for (const auto& [argument, message] : cases) {
        const ChildResult result = run({argument});
        EXPECT_EQ(result.standardError, textModeLines("karvelo-tokenize: " + message + " (try 'karvelo-tokenize --help')\n"));
        EXPECT_EQ(result.exitStatus, 2) << argument;
    }
}

TEST_F(TokenizeCommand, OptionFormsAreEquivalent) {
    const std::string file = write("angle.c", "if(!a<=b) don't\n");
    const std::string expected = run({"--mode=angle", "--no-single-quotes", file}).standardOutput;
    ASSERT_NE(expected.find("angle.c:1:6: special <"), std::string::npos) << expected;
    ASSERT_NE(expected.find("angle.c:1:14: special '"), std::string::npos) << expected;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--mode", "angle", "--no-single-quotes", file},
             {file, "--no-single-quotes", "--mode", "angle"},
             {"--special=x", "--mode=angle", file, "-j", "1", "--no-single-quotes"},
             {"--no-single-quotes", "--mode=angle", "--", file},
             {"--mo", "angle", "--no-s", file, "--jo=2"},
         }) {
        const ChildResult result = run(args);
        EXPECT_EQ(result.standardOutput, expected) << args[0];
        EXPECT_EQ(result.exitStatus, 0) << args[0];
    }
    // After "--" an argument that looks like an option is a file.
    write("--count", "z");
    EXPECT_EQ(run({"--", "--count"}).standardOutput, "--count:1:1: word z\n");
}

TEST_F(TokenizeCommand, SpecialSetUnderstandsEscapes) {
    const ChildResult result = run({"--special", ",\\n\\\\", write("set.c", "a,b\\c(d)\ne")});
    EXPECT_EQ(result.standardOutput, "set.c:1:1: word a\nset.c:1:2: special ,\nset.c:1:3: word b\n"
                                     "set.c:1:4: special \\\\\nset.c:1:5: word c\nset.c:1:6: operator (\n"
                                     "set.c:1:7: word d\nset.c:1:8: operator )\nset.c:1:9: newline \\n\n"
                                     "set.c:2:1: word e\n");
}

// With --blanks nothing is dropped, in every language and from a pipe or a
// file too large to be read whole, both read in blocks: the tokens joined
// are the text, with blanks among them. Leaving out the blanks, and the comments unless --comments asks for
// them, leaves the tokens of the same options without --blanks.
TEST_F(TokenizeCommand, BlanksKeepEveryByte) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Past the 1 MiB that a file is read whole up to; long comments keep
    // the tokens few, and blanks of every length up to 300 stand between.
    const std::string comment = "/* " + std::string(2000, 'c') + " */";
    std::string large;
    for (int line = 0; large.size() < (1200u << 10); ++line)
        large += "\tint v" + std::to_string(line) + " =" + std::string(line % 300 + 1, ' ') + "1; " + comment + "\r\n" +
                 (line % 7 == 0 ? "\n \t\n" : "");
    const Case cases[] = {
        {"the fixture", kFixture},
        {"CR LF, tabs, form feed, NUL", "a\t\tb;\r\n\f\r\n  // c\r\n\0 x\r\n"},
        {"line splices", "int a \\\n = 1; /\\\n* c *\\\n/ b\\\n\n"},
        {"no newline at the end", "x  /* open"},
        {"1.2 MiB in a file", large},
    };
    const auto tokensOf = [](const std::string& output) {
        std::vector<nlohmann::json> tokens;
        for (const std::string& line : lines(output)) tokens.push_back(nlohmann::json::parse(line));
        return tokens;
    };
    for (const char* language : {"--language=generic", "--language=c", "--language=c++"}) {
        for (const bool comments : {false, true}) {
            for (const Case& c : cases) {
                const std::string what = std::string(c.what) + " " + language + (comments ? " --comments" : "");
                std::vector<std::string> options = {"--format=json", language};
                if (comments) options.push_back("--comments");
                std::vector<std::string> plainArgs = options;
                plainArgs.push_back(write("text.c", c.text));
                const ChildResult plain = run(plainArgs);
                ASSERT_EQ(plain.exitStatus, 0) << what << plain.standardError;
                // A pipe holds 64 KiB before its reader has to start.
                const bool piped = c.text.size() < (60u << 10);
                std::vector<std::string> keptArgs = options;
                keptArgs.push_back("--blanks");
                keptArgs.push_back(piped ? "-" : "text.c");
                const ChildResult kept = run(keptArgs, piped ? ChildInput::pipeHolding(c.text) : ChildInput::closed());
                ASSERT_EQ(kept.exitStatus, 0) << what << kept.standardError;
                std::string joined;
                std::size_t blanks = 0;
                std::vector<nlohmann::json> others;
                for (nlohmann::json& token : tokensOf(kept.standardOutput)) {
                    EXPECT_EQ(token["offset"], joined.size()) << what << ": " << token;
                    joined += token["text"].get<std::string>();
                    token.erase("file");
                    if (token["kind"] == "blank") ++blanks;
                    else if (token["kind"] != "comment" || comments) others.push_back(token);
                }
                EXPECT_TRUE(joined == textModeInput(c.text)) << what;
                EXPECT_GT(blanks, 0u) << what;
                std::vector<nlohmann::json> expected = tokensOf(plain.standardOutput);
                for (nlohmann::json& token : expected) token.erase("file");
                EXPECT_TRUE(others == expected) << what;
            }
        }
    }
}

// Blanks in the text output, and counted under their kind.
TEST_F(TokenizeCommand, BlanksInTextAndCounts) {
    const std::string file = write("b.c", "a  b\t// c\n");
    EXPECT_EQ(run({"--blanks", file}).standardOutput, "b.c:1:1: word a\nb.c:1:2: blank   \nb.c:1:4: word b\n"
                                                       "b.c:1:5: blank \\t\nb.c:1:6: comment // c\nb.c:1:10: blank \\n\n");
    EXPECT_EQ(run({"--blanks", "--count", file}).standardOutput,
              "b.c: tokens 6 (word 2, operator 0, special 0, newline 0, literal 0, comment 1, blank 3), lines 1, brace depth 0\n");
}

TEST_F(TokenizeCommand, ReadsStandardInput) {
    EXPECT_EQ(run({}, ChildInput::pipeHolding("a b")).standardOutput, "<stdin>:1:1: word a\n<stdin>:1:3: word b\n");
    const ChildResult mixed = run({write("f.c", "x"), "-", "--count"}, ChildInput::pipeHolding("{ a\n"));
    EXPECT_EQ(mixed.standardOutput,
              "f.c: tokens 1 (word 1, operator 0, special 0, newline 0, literal 0, comment 0), lines 0, brace depth 0\n"
              "<stdin>: tokens 3 (word 1, operator 0, special 1, newline 1, literal 0, comment 0), lines 1, brace depth 1\n"
              "total: tokens 4 (word 2, operator 0, special 1, newline 1, literal 0, comment 0), lines 1, brace depth 1\n");
    EXPECT_EQ(mixed.exitStatus, 0);
}

TEST_F(TokenizeCommand, CountsInJson) {
    const ChildResult result =
        run({"--count", "--format=json", write("a.c", "{ x }\n{"), write("b.c", "}}\n\n")});
    const std::vector<std::string> objects = lines(result.standardOutput);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(objects[0]),
              nlohmann::json::parse(R"({"file":"a.c","tokens":5,"lines":1,"brace_depth":1,"kinds":{"word":1,
                  "operator":0,"special":3,"newline":1,"literal":0,"comment":0}})"));
    EXPECT_EQ(nlohmann::json::parse(objects[1]),
              nlohmann::json::parse(R"({"file":"b.c","tokens":4,"lines":2,"brace_depth":-2,"kinds":{"word":0,
                  "operator":0,"special":2,"newline":2,"literal":0,"comment":0}})"));
    EXPECT_EQ(nlohmann::json::parse(objects[2]),
              nlohmann::json::parse(R"({"total":true,"files":2,"tokens":9,"lines":3,"brace_depth":-1,"kinds":{
                  "word":1,"operator":0,"special":5,"newline":3,"literal":0,"comment":0}})"));
}

// A closed pipe means the reader has had enough: the run ends quietly, and
// with several jobs no later input is still reported. Any other failure is
// said, for --help and --version too.
TEST_F(TokenizeCommand, HelpAndVersion) {
    const ChildResult help = run({"--help"});
    EXPECT_TRUE(help.standardOutput.starts_with("Usage: karvelo-tokenize [OPTION]... [FILE|FOLDER]...\n"));
    for (const char* mentioned : {"--mode", "--special", "--no-single-quotes", "--comments", "--format", "--count",
                                  "--jobs", "--version", "Exit status", "U+FFFD", "--glob", "--hidden", "--follow",
                                  "--binary", "--files-from", "--null", "--color", "--progress", "file_bytes", "html",
                                  "--max-token-size", "--no-ignore", ".gitignore", "TERM", "U+2028", "\nExamples:\n",
                                  "--blanks", "--tab-width", "  blank "})
        EXPECT_NE(help.standardOutput.find(mentioned), std::string::npos) << mentioned;
    EXPECT_EQ(help.exitStatus, 0);
    // -h is short: the usage, three examples and where to find the rest.
    const ChildResult usage = run({"-h"});
    EXPECT_EQ(usage.exitStatus, 0);
    EXPECT_TRUE(usage.standardOutput.starts_with("Usage: karvelo-tokenize [OPTION]... [FILE|FOLDER]...\n"));
    EXPECT_LT(lines(usage.standardOutput).size(), 15u) << usage.standardOutput;
    const std::vector<std::string> shown = lines(usage.standardOutput);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& line) { return line.starts_with("  karvelo-tokenize "); }), 3)
        << usage.standardOutput;
    EXPECT_NE(usage.standardOutput.find("'karvelo-tokenize --help'"), std::string::npos);
    const ChildResult version = run({"--version"});
    EXPECT_EQ(version.standardOutput, "karvelo-tokenize (Karvelo) " KARVELO_VERSION "\n"
                                      "Copyright (c) 2026 The Karvelo developers.\n"
                                      "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                      "This is free software: you are free to change and redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(run({"-V"}).standardOutput, version.standardOutput);
}

#ifdef KARVELO_LARGE_INPUTS
// The command streams: its memory follows the longest token, not the input.
TEST_F(TokenizeCommand, MemoryStaysBoundedOnLargeInput) {
    const std::string line = "for (int i = 0; i < n; ++i) { s += \"x\"; } /* c */\n";
    const std::size_t lines = (32u << 20) / line.size();
    dir.writeRepeated("big.c", "", line, lines);
    const ChildResult result = run({"--count", "big.c"});
    // 20 tokens a line: the newline right after a skipped comment goes with it.
    EXPECT_TRUE(result.standardOutput.starts_with("big.c: tokens " + std::to_string(lines * 20) + " ("))
        << result.standardOutput;
    EXPECT_TRUE(result.standardOutput.ends_with("), lines " + std::to_string(lines) + ", brace depth 0\n"))
        << result.standardOutput;
    EXPECT_GT(result.peakMemoryKiB, 0) << "the peak was measured";
#if defined(_WIN32)
    // A Windows process, and more so one under Wine (12 to 14 MiB for an
    // empty file), starts with a larger working set: the bound is on what
    // the input adds to that.
    write("empty.c", "");
    const long atStart = run({"--count", "empty.c"}).peakMemoryKiB;
    ASSERT_GT(atStart, 0) << "the peak was measured";
    EXPECT_LT(result.peakMemoryKiB - atStart, 8 * 1024) << "KiB more for a 32 MiB input than for none";
#else
    EXPECT_LT(result.peakMemoryKiB, 12 * 1024) << "KiB for a 32 MiB input";
#endif
}
#endif

} // namespace
