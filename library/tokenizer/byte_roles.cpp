#include "byte_roles.h"

#include "char_class.h"

namespace karvelo {

namespace {

constexpr std::string_view kDefaultSpecialChars = "()[]{};.\n";
constexpr std::string_view kAngleSpecialChars = "<>!";

} // namespace

ByteRoles::ByteRoles() { setMode(0); }

void ByteRoles::setMode(std::int32_t mode) {
    special.fill(false);
    markSpecial(kDefaultSpecialChars);
    if (mode == 1) markSpecial(kAngleSpecialChars);
    rebuild();
}

void ByteRoles::setSpecialChars(std::string_view chars) {
    special.fill(false);
    markSpecial(chars);
    rebuild();
}

void ByteRoles::markSpecial(std::string_view chars) {
    for (char c : chars) special[static_cast<unsigned char>(c)] = true;
}

void ByteRoles::setSingleQuotes(bool on) {
    singleQuotes = on;
    markSpecial("'");
    rebuild();
}

Role ByteRoles::roleOf(char c) const {
    const bool isSpecialChar = isSpecial(c);
    if (c == '\n') return isSpecialChar ? Role::SpecialNewline : Role::Newline;
    if (char_class::isWhitespace(c)) return Role::Blank;
    if (c == '/') return isSpecialChar ? Role::SpecialSlash : Role::Slash;
    if (opensLiteral(c)) return isSpecialChar ? Role::SpecialQuote : Role::Quote;
    if (isSpecialChar) return braceChange(c) != 0 ? Role::SpecialBrace : Role::Special;
    if (char_class::isWordChar(c)) return Role::Word;
    if (braceChange(c) != 0) return Role::Brace;
    return Role::Operator;
}

void ByteRoles::rebuild() {
    wordsArePlain = true;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        roles[static_cast<std::size_t>(byte)] = roleOf(c);
        if (char_class::isWordChar(c) && isSpecial(c)) wordsArePlain = false;
    }
}

} // namespace karvelo
