/*
 * Decodes the backslash escapes of a --special value into plain characters, and carries the parsed
 * options over to a Tokenizer through its setters.
 */
#include "tokenizer_setup.h"

#include <cstddef>

namespace karvelo::tokenize {

// On failure `chars` still holds what was decoded before the bad escape, so use it only after a
// true answer.
bool readSpecialChars(std::string_view value, std::string& chars, std::string& error) {
    chars.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            chars += value[i];
            continue;
        }
        // Steps onto the escaped character, so a\nb typed as four characters gives three: a,
        // newline, b.
        if (++i == value.size()) {
            error = "--special ends in a lone backslash; write \\\\ for one";
            return false;
        }
        switch (value[i]) {
        case 'n': chars += '\n'; break;
        case 't': chars += '\t'; break;
        case '\\': chars += '\\'; break;
        default: error = std::string("--special has an unknown escape '\\") + value[i] + "'"; return false;
        }
    }
    return true;
}

void configureTokenizer(Tokenizer& tokenizer, const Options& options) {
    if (options.specialChars) tokenizer.setSpecialChars(*options.specialChars);
    else if (options.angleMode) tokenizer.setMode(Tokenizer::kAngleMode);
    // Only ever switched off here; otherwise the tokenizer's own setting stands.
    if (!options.singleQuotes) tokenizer.setSingleQuotes(false);
    tokenizer.setReturnComments(options.comments);
    tokenizer.setMaxTokenSize(static_cast<std::size_t>(options.maxTokenSize));
}

} // namespace karvelo::tokenize
