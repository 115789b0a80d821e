#pragma once

#include <string>
#include <string_view>

// Tokenizes the text of one fuzz input (see fuzz_input.h) in memory, where it
// lies, and checks what needs no second scanner: the tokens are the text's
// bytes in order, each of a kind its text fits, at the right positions, with
// the right line and brace counts after it; with comments returned, every byte
// between them is blank; nextToken() agrees with next() token by token; the
// end is where the text ends, and stays there.
// Returns an empty string when everything holds, else what failed.
std::string checkLeanProperties(std::string_view input);
