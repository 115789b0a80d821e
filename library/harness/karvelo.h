#pragma once

#include "itest.h"

#include <string>
#include <vector>

// The tokenizer test case: tokenizes the text of "../dummyTestInput.txt",
// relative to the working folder, and passes when the tokens are exactly
// "tokens" "from" "a" "string" ":" "->" "int" "x" ";".
class Karvelo : public ITest {
public:
    ~Karvelo() override;

    // Echoes the input text, then logs "Test Case - Passed!" or
    // "Test Case - Failed!". Each run stands alone.
    bool run() override;

private:
    void fillExpectedTokens();

    std::vector<std::string> expectedTokens;
};
