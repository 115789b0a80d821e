#include "differential_properties.h"
#include "editing_properties.h"
#include "language_properties.h"
#include "lean_properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kCorpus = KARVELO_FUZZ_CORPUS;

std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    return inputs;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every input the fuzz targets were seeded with or once failed on. The
// properties of both hold for any input, whichever target found it, and so
// do the languages' that the differential target checks too.
TEST(FuzzCorpus, EveryInputKeepsTheLeanAndTheDifferentialProperties) {
    for (const char* folder : {"lean", "differential"}) {
        const std::vector<std::filesystem::path> inputs = inputsIn(kCorpus / folder);
        EXPECT_FALSE(inputs.empty()) << "no inputs in " << kCorpus / folder;
        for (const std::filesystem::path& path : inputs) {
            const std::string input = contentOf(path);
            EXPECT_EQ(checkLeanProperties(input), "") << path;
            EXPECT_EQ(checkDifferentialProperties(input), "") << path;
            EXPECT_EQ(checkLanguageProperties(input), "") << path;
            EXPECT_EQ(checkEditingProperties(input), "") << path;
        }
    }
}

} // namespace
