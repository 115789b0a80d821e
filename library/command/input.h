#pragma once

#include <string>

namespace karvelo::tokenize {

// Reads the rest of `fd` into `text` (on Windows with each CR LF turned into
// LF, as the tokenizer reads text); returns 0, or the errno of a failed read,
// with what came before it in `text`.
int readRest(int fd, std::string& text);

// Shown for the input "-" in output and messages.
inline const std::string kStandardInputName = "<stdin>";

std::string displayName(const std::string& input);

} // namespace karvelo::tokenize
