#include <karvelo/itest.h>
#include "mirrowen.h"
#include "test_logger.h"
#include <karvelo/tokenizer.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

const std::string kInputFileName = "../dummyTestInput.txt";

// The tokenizer test case: tokenizes the text of "../dummyTestInput.txt",
// relative to the working folder, and passes when the tokens are exactly
// "tokens" "from" "a" "string" ":" "->" "int" "x" ";". It is reached only
// through ITest; inside this file, it exports nothing, not even its type
// information, which a Windows compiler would export for any class derived
// from an exported one.
class Karvelo : public ITest {
public:
    ~Karvelo() override = default;

    // Echoes the input text, then logs "Test Case - Passed!" or
    // "Test Case - Failed!". Each run stands alone.
    bool run() override;

private:
    void fillExpectedTokens();

    std::vector<std::string> expectedTokens;
};

bool Karvelo::run() {
    const std::string testData = createMirrowen()->generateInput(kInputFileName);
    std::cout << "    Test Inputs String are:\n" << "    " << testData << std::endl;

    fillExpectedTokens();
    karvelo::Tokenizer test("", true);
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

} // namespace

ITest* ITest::createTest() { return new Karvelo(); }
