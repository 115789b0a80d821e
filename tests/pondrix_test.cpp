#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

const std::string kBanner = "\nStart Pondrix\n======================\n\n";
const std::string kPrompt = "Press any key to continue . . .\n";

// A folder to start Pondrix in, with "../dummyTestInput.txt" holding `input`,
// or missing when there is none.
struct RunFolder {
    explicit RunFolder(const std::optional<std::string>& input) {
        std::filesystem::create_directory(work());
        if (input) dir.write("dummyTestInput.txt", *input);
    }
    std::filesystem::path work() const { return dir.path() / "work"; }
    TempDir dir;
};

struct PondrixCase {
    const char* name;
    std::optional<std::string> input;
    std::string expectedOutput;
};

const PondrixCase kPondrixCases[] = {
    {"Passing", "tokens from a string: -> int x;",
     kBanner + "    Test Inputs String are:\n    tokens from a string: -> int x;\n\n    Test Case - Passed!\n" + kPrompt},
    {"Failing", "tokens from a string: -> int y;",
     kBanner + "    Test Inputs String are:\n    tokens from a string: -> int y;\n\n    Test Case - Failed!\n" + kPrompt},
    {"MissingInput", std::nullopt,
     kBanner + "\n  could not open file \"../dummyTestInput.txt\"\n\n" +
         "    Test Inputs String are:\n    \n\n    Test Case - Failed!\n" + kPrompt},
};

void PrintTo(const PondrixCase& c, std::ostream* os) { *os << c.name; }

class Pondrix : public testing::TestWithParam<PondrixCase> {};

TEST_P(Pondrix, PrintsBannerVerdictAndPromptThenExitsZero) {
    RunFolder folder(GetParam().input);
    const ChildResult result = runChild({KARVELO_PONDRIX_PATH}, folder.work());
    EXPECT_EQ(result.standardOutput, GetParam().expectedOutput);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Runner, Pondrix, testing::ValuesIn(kPondrixCases),
                         [](const testing::TestParamInfo<PondrixCase>& info) { return info.param.name; });

#ifdef KARVELO_VALGRIND_PATH
TEST(PondrixMemory, NoLeakOrErrorUnderValgrind) {
    RunFolder folder("tokens from a string: -> int x;");
    const ChildResult result = runChild({KARVELO_VALGRIND_PATH, "--quiet", "--leak-check=full",
                                         "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
                                         "--error-exitcode=99", KARVELO_PONDRIX_PATH},
                                        folder.work());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, kPondrixCases[0].expectedOutput);
}
#endif

} // namespace
