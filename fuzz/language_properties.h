#pragma once

#include "clang_raw_lexer.h"

#include <string>
#include <string_view>
#include <vector>

// Tokenizes one fuzz input as C or C++ (its first byte chooses the language
// and whether comments are tokens; the rest is the text) and checks that
// scan() in place and next() over a stream read a few bytes at a time give
// the same tokens, that each token is the text's own bytes at its place with
// lines and columns counted from the newlines before it, and, where clang's
// lexer is given (the fuzz target links it; the tests do not, as it would
// raise the memory of every program they fork), that the tokens are clang's
// raw tokens. Returns an empty string when everything holds, else what failed.
using RawLexer = std::vector<karvelo::clang_reference::RawToken> (*)(std::string_view text, bool cpp);
std::string checkLanguageProperties(std::string_view input, RawLexer clang = nullptr);
