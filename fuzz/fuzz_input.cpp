#include "fuzz_input.h"

#include <karvelo/detail/char_class.h>

#include <algorithm>

using karvelo::Position;
using karvelo::TokenKind;
using karvelo::detail::char_class::isWhitespace;
using karvelo::detail::char_class::isWordChar;

std::string FuzzSettings::installedSet() const {
    std::string set = modeChoice == 2 ? callerSet : std::string("()[]{};.\n");
    if (modeChoice == 1) set.insert(0, "<>!");
    if (setQuotes) set += '\'';
    return set;
}

std::string_view decodeFuzzInput(std::string_view input, FuzzSettings& settings) {
    if (input.empty()) return input;
    const auto flags = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    settings.modeChoice = flags & 3;
    settings.setQuotes = (flags & 4) != 0;
    settings.quotesOn = (flags & 8) != 0;
    settings.returnComments = (flags & 16) != 0;
    settings.fromFile = (flags & 32) != 0;
    settings.attachAgain = (flags & 64) != 0;
    settings.trickle = (flags & 128) != 0;
    if (settings.modeChoice == 2 && !input.empty()) {
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[0]) & 15, input.size() - 1);
        settings.callerSet = std::string(input.substr(1, length));
        input.remove_prefix(1 + length);
    }
    return input;
}

std::string escaped(std::string_view bytes) {
    constexpr std::size_t kShown = 80;
    constexpr char kHex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') text += {'\\', c};
        else if (c == '\n') text += "\\n";
        else if (c == '\t') text += "\\t";
        else if (c == '\r') text += "\\r";
        else if (byte < 0x20 || byte >= 0x7F) text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        else text += c;
    }
    text += '"';
    if (bytes.size() > kShown) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

std::string describe(const Position& p) {
    return std::to_string(p.line) + ":" + std::to_string(p.column) + " (offset " + std::to_string(p.offset) + ")";
}

Position LineTracker::at(std::int64_t offset) {
    for (; walked < offset; ++walked) {
        if (text[static_cast<std::size_t>(walked)] == '\n') {
            ++line;
            lineBegin = walked + 1;
        }
    }
    return {offset, line, offset - lineBegin + 1};
}

TokenRules::TokenRules(const FuzzSettings& settings) : singleQuotesOpenLiterals(settings.singleQuotesOpenLiterals()) {
    for (const char c : settings.installedSet()) special[static_cast<unsigned char>(c)] = true;
}

bool TokenRules::fitsKind(TokenKind kind, std::string_view t) const {
    const auto all = [&t](auto predicate) { return std::all_of(t.begin(), t.end(), predicate); };
    switch (kind) {
    case TokenKind::Word: return all(isWordChar);
    case TokenKind::Operator: return all([](char c) { return !isWordChar(c) && !isWhitespace(c); });
    case TokenKind::Special: return t.size() == 1 && t != "\n" && isSpecial(t[0]);
    case TokenKind::Newline: return t == "\n" && isSpecial('\n');
    case TokenKind::Literal: return t[0] == '"' || (t[0] == '\'' && singleQuotesOpenLiterals);
    case TokenKind::Comment: return t.starts_with("/*") || t.starts_with("//");
    case TokenKind::Blank: return all(isWhitespace);
    case TokenKind::End:
    // The generic rules make none of the languages' kinds.
    case TokenKind::Identifier:
    case TokenKind::Keyword:
    case TokenKind::Number:
    case TokenKind::Character:
    case TokenKind::String:
    case TokenKind::Punctuator:
    case TokenKind::Other: return false;
    }
    return false;
}

std::string TokenRules::checkCompleteness(TokenKind kind, std::string_view text, bool complete, std::int64_t endOffset,
                                          std::int64_t textSize) {
    const bool literal = kind == TokenKind::Literal;
    const bool blockComment = kind == TokenKind::Comment && text.starts_with("/*");
    if (!complete) {
        if (!literal && !blockComment) return " is marked incomplete";
        if (endOffset != textSize) return " is marked incomplete before the end of the text";
        return {};
    }
    if (literal && (text.size() < 2 || text.back() != text.front()))
        return " is marked complete without its closing delimiter";
    if (blockComment && (text.size() < 3 || !text.ends_with("*/"))) return " is marked complete without its closing */";
    return {};
}
