#include "tokenizer_properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Every input the fuzz target was seeded with or once failed on.
TEST(FuzzCorpus, EveryInputKeepsTheTokenizerProperties) {
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KARVELO_FUZZ_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(checkTokenizerProperties(input), "") << entry.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << "no inputs in " << KARVELO_FUZZ_CORPUS;
}

} // namespace
