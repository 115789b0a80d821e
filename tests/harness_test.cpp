#include <karvelo/itest.h>
#include "mirrowen.h"
#include "test_logger.h"

#include "support/stdout_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace std::string_literals;

namespace {

std::string couldNotOpen(const std::string& name) { return "\n  could not open file \"" + name + "\"\n\n"; }

// Byte for byte on POSIX systems; on Windows the text file's CR LF line ends
// read as the LF they were written from.
TEST(Mirrowen, ReadsTextFileWhole) {
    TempDir dir;
    const std::string content = "line one\r\nNUL \0, Ctrl-Z \x1A and \xFF bytes\n\n"s;
    StdoutCapture out;
    EXPECT_EQ(createMirrowen()->generateInput(dir.writeText("input.txt", content).string()), content);
    EXPECT_EQ(out.text(), "");
}

TEST(Mirrowen, EmptyFileGivesEmptyTextSilently) {
    TempDir dir;
    StdoutCapture out;
    EXPECT_EQ(createMirrowen()->generateInput(dir.write("empty.txt", "").string()), "");
    EXPECT_EQ(out.text(), "");
}

TEST(Mirrowen, UnopenablePathGivesMessageAndEmptyText) {
    TempDir dir;
    for (const std::string& name : {(dir.path() / "missing.txt").string(), dir.path().string()}) {
        StdoutCapture out;
        EXPECT_EQ(createMirrowen()->generateInput(name), "");
        EXPECT_EQ(out.text(), couldNotOpen(name));
    }
}

TEST(TestLogger, WritesMessageAsOneLine) {
    StdoutCapture out;
    createLogger()->log("\n    Test Case - Passed!");
    EXPECT_EQ(out.text(), "\n    Test Case - Passed!\n");
}

// Runs the library's test case in a working folder whose parent holds the
// input file (or none, when `input` is null).
class TestCaseRun : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.path() / "work");
        savedDir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path() / "work");
    }
    void TearDown() override { std::filesystem::current_path(savedDir); }

    void writeInput(const std::string& text) { dir.write("dummyTestInput.txt", text); }

    TempDir dir;
    std::filesystem::path savedDir;
};

struct VerdictCase {
    const char* name;
    std::string input;
    bool passes;
};

const VerdictCase kVerdictCases[] = {
    {"Correct", "tokens from a string: -> int x;", true},
    {"OtherLayoutSameTokens", "  tokens\tfrom a string : ->int x ;  ", true},
    {"CommentSkipped", "tokens from /* note */ a string: -> int x;", true},
    {"EndsWithNewline", "tokens from a string: -> int x;\n", false},
    {"Reordered", "from tokens a string: -> int x;", false},
    {"LaterTokenDiffers", "tokens from a string: -> int y;", false},
    {"CaseDiffers", "Tokens from a string: -> int x;", false},
    {"TokenMissing", "tokens from a string: -> int x", false},
    {"Empty", "", false},
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdict : public TestCaseRun, public testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdict, EchoesInputAndLogsVerdict) {
    writeInput(GetParam().input);
    const std::unique_ptr<ITest> test(ITest::createTest());
    StdoutCapture out;
    EXPECT_EQ(test->run(), GetParam().passes);
    EXPECT_EQ(out.text(), "    Test Inputs String are:\n    " + GetParam().input + "\n\n    Test Case - " +
                              (GetParam().passes ? "Passed!" : "Failed!") + "\n");
}

INSTANTIATE_TEST_SUITE_P(TestCase, Verdict, testing::ValuesIn(kVerdictCases),
                         [](const testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

TEST_F(TestCaseRun, MissingInputFails) {
    const std::unique_ptr<ITest> test(ITest::createTest());
    StdoutCapture out;
    EXPECT_FALSE(test->run());
    EXPECT_EQ(out.text(), couldNotOpen("../dummyTestInput.txt") +
                              "    Test Inputs String are:\n    \n\n    Test Case - Failed!\n");
}

TEST_F(TestCaseRun, SecondRunOnSameObjectPassesAgain) {
    writeInput("tokens from a string: -> int x;");
    const std::unique_ptr<ITest> test(ITest::createTest());
    StdoutCapture out;
    EXPECT_TRUE(test->run());
    EXPECT_TRUE(test->run());
}

TEST(TestFactory, EachCallCreatesItsOwnObject) {
    // Destroyed through the interface: the sanitized build reports a mismatched
    // or missing destruction.
    const std::unique_ptr<ITest> first(ITest::createTest());
    const std::unique_ptr<ITest> second(ITest::createTest());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
}

} // namespace
