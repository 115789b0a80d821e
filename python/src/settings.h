#pragma once

#include <karvelo/tokenizer.h>

#include <cstddef>
#include <optional>
#include <string>

namespace karvelo::python {

// The token rules of a scan, as the package checked them.
struct Settings {
    bool angle = false;
    std::optional<std::string> special;
    bool singleQuotes = true;
    bool comments = false;
    std::size_t maxTokenSize = 0; // 0: no limit
};

// In the command's order, so that both give the same tokens for the same options.
inline void configure(Tokenizer& tokenizer, const Settings& settings) {
    if (settings.special) tokenizer.setSpecialChars(*settings.special);
    else if (settings.angle) tokenizer.setMode(Tokenizer::kAngleMode);
    if (!settings.singleQuotes) tokenizer.setSingleQuotes(false);
    tokenizer.setReturnComments(settings.comments);
    tokenizer.setMaxTokenSize(settings.maxTokenSize);
}

} // namespace karvelo::python
