#pragma once

#include <karvelo/tokenizer.h>

#include "options.h"
#include "tokenizer_setup.h"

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

// The command's options for `settings`, so that a scan here is set up, and a
// file read and counted, by the command's own code.
inline karvelo::tokenize::Options commandOptions(const Settings& settings) {
    karvelo::tokenize::Options options;
    options.angleMode = settings.angle;
    options.specialChars = settings.special;
    options.singleQuotes = settings.singleQuotes;
    options.comments = settings.comments;
    options.maxTokenSize = settings.maxTokenSize;
    options.maxTokenSizeText = std::to_string(settings.maxTokenSize);
    return options;
}

// As the command sets its tokenizer up, so that both give the same tokens
// for the same options.
inline void configure(Tokenizer& tokenizer, const Settings& settings) {
    karvelo::tokenize::configureTokenizer(tokenizer, commandOptions(settings));
}

} // namespace karvelo::python
