#pragma once

#include "options.h"

#include <karvelo/tokenizer.h>

#include <string>
#include <string_view>

namespace karvelo::tokenize {

// Reads a --special value: \n, \t and \\ stand for newline, tab and
// backslash. Answers false, with the option's message in `error`, when the
// value has a lone backslash or another escape. It throws nothing, so that
// the playground, built without getopt and exceptions, reads the set as the
// command does.
bool readSpecialChars(std::string_view value, std::string& chars, std::string& error);

// Sets `tokenizer` up as the options ask: --special over --mode, the quotes,
// the comments and the size limit.
void configureTokenizer(Tokenizer& tokenizer, const Options& options);

} // namespace karvelo::tokenize
