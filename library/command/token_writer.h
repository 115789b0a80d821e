#pragma once

#include <karvelo/token.h>

#include <string>

namespace karvelo::tokenize {

// Writes the tokens of one input in one output format. An input's output is
// begin(), then token() for each token in order, then end().
class TokenWriter {
public:
    virtual ~TokenWriter() = default;
    virtual void begin(std::string&) {}
    virtual void token(std::string& out, const Token& token) = 0;
    virtual void end(std::string&) {}
};

} // namespace karvelo::tokenize
