#include <karvelo/command.h>

#include <cstddef>

namespace karvelo::command {

std::optional<std::string> readSpecialChars(std::string_view value, std::string& error) {
    std::string chars;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            chars += value[i];
            continue;
        }
        if (++i == value.size()) {
            error = "--special ends in a lone backslash; write \\\\ for one";
            return std::nullopt;
        }
        switch (value[i]) {
        case 'n': chars += '\n'; break;
        case 't': chars += '\t'; break;
        case '\\': chars += '\\'; break;
        default: error = std::string("--special has an unknown escape '\\") + value[i] + "'"; return std::nullopt;
        }
    }
    return chars;
}

} // namespace karvelo::command
