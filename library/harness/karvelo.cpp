#include "karvelo.h"

#include "mirrowen.h"
#include "test_logger.h"
#include "tokenizer.h"

#include <iostream>

namespace {
const std::string kInputFileName = "../dummyTestInput.txt";
}

Karvelo::~Karvelo() = default;

bool Karvelo::run() {
    const std::string testData = createMirrowen()->generateInput(kInputFileName);
    std::cout << "    Test Inputs String are:\n" << "    " << testData << std::endl;

    fillExpectedTokens();
    Tokenizer test("", true);
    test.attach(testData, false);
    // One token more than expected settles the verdict, so a huge input never
    // fills memory with tokens.
    std::vector<std::string> tokList;
    while (tokList.size() <= expectedTokens.size()) {
        std::string tok = test.nextToken();
        if (tok.empty()) break;
        tokList.push_back(std::move(tok));
    }

    const bool verdict = tokList == expectedTokens;
    createLogger()->log(verdict ? "\n    Test Case - Passed!" : "\n    Test Case - Failed!");
    return verdict;
}

// Replaces rather than appends, so that a second run compares against the
// same nine tokens.
void Karvelo::fillExpectedTokens() {
    expectedTokens = {"tokens", "from", "a", "string", ":", "->", "int", "x", ";"};
}
