#include <karvelo/detail/byte_roles.h>
#include <karvelo/detail/char_class.h>

#include <algorithm>

namespace karvelo::detail {

void ByteRoles::configure(const Settings& settings) {
    language = settings.language;
    singleQuotes = settings.singleQuotes;
    keepsBlanks = settings.blanks;
    special.fill(false);
    for (char c : specialSet(settings)) special[static_cast<unsigned char>(c)] = true;
    if (quoteImpliedSpecial(settings)) special[static_cast<unsigned char>('\'')] = true;
    specialCount = static_cast<std::size_t>(std::count(special.begin(), special.end(), true));
    wordsArePlain = true;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        roles[static_cast<std::size_t>(byte)] = roleOf(c);
        if (char_class::isWordChar(c) && isSpecial(c)) wordsArePlain = false;
    }
    // C and C++ take no byte by these roles: the generic step hands each
    // token to the language's own.
    if (language != Settings::Language::Generic) roles.fill(Role::Language);
}

Role ByteRoles::roleOf(char c) const {
    const bool isSpecialChar = isSpecial(c);
    if (c == '\n') return isSpecialChar ? Role::SpecialNewline : Role::Newline;
    // Kept blanks are a role of their own, which the step's skip of blanks
    // before its switch does not take.
    if (char_class::isWhitespace(c)) return keepsBlanks ? Role::KeptBlank : Role::Blank;
    if (c == '/') return isSpecialChar ? Role::SpecialSlash : Role::Slash;
    if (opensLiteral(c)) return isSpecialChar ? Role::SpecialQuote : Role::Quote;
    if (isSpecialChar) return braceChange(c) != 0 ? Role::SpecialBrace : Role::Special;
    if (char_class::isWordChar(c)) return Role::Word;
    if (braceChange(c) != 0) return Role::Brace;
    return Role::Operator;
}

} // namespace karvelo::detail
