#include "clang_raw_lexer.h"

#include <clang/Basic/LangOptions.h>
#include <clang/Basic/LangStandard.h>
#include <clang/Basic/SourceLocation.h>
#include <clang/Basic/TokenKinds.h>
#include <clang/Frontend/CompilerInvocation.h>
#include <clang/Frontend/FrontendOptions.h>
#include <clang/Lex/Lexer.h>
#include <clang/Lex/Token.h>
#include <llvm/ADT/Triple.h>

#include <string>

namespace karvelo::clang_reference {

namespace {

// The options clang -cc1 gives the language's default mode on this machine.
const clang::LangOptions& options(bool cpp) {
    static const clang::LangOptions forC = [] {
        clang::LangOptions made;
        std::vector<std::string> includes;
        clang::CompilerInvocation::setLangDefaults(made, clang::InputKind(clang::Language::C),
                                                   llvm::Triple("x86_64-pc-linux-gnu"), includes,
                                                   clang::LangStandard::lang_gnu17);
        // What the driver's options add to the standard's defaults.
        made.Digraphs = true;
        return made;
    }();
    static const clang::LangOptions forCpp = [] {
        clang::LangOptions made;
        std::vector<std::string> includes;
        clang::CompilerInvocation::setLangDefaults(made, clang::InputKind(clang::Language::CXX),
                                                   llvm::Triple("x86_64-pc-linux-gnu"), includes,
                                                   clang::LangStandard::lang_gnucxx20);
        made.Digraphs = true;
        return made;
    }();
    return cpp ? forCpp : forC;
}

Category categoryOf(clang::tok::TokenKind kind) {
    switch (kind) {
    case clang::tok::raw_identifier: return Category::Identifier;
    case clang::tok::numeric_constant: return Category::Number;
    case clang::tok::char_constant:
    case clang::tok::wide_char_constant:
    case clang::tok::utf8_char_constant:
    case clang::tok::utf16_char_constant:
    case clang::tok::utf32_char_constant: return Category::Character;
    case clang::tok::string_literal:
    case clang::tok::wide_string_literal:
    case clang::tok::utf8_string_literal:
    case clang::tok::utf16_string_literal:
    case clang::tok::utf32_string_literal: return Category::String;
    case clang::tok::comment: return Category::Comment;
    case clang::tok::unknown: return Category::Unknown;
    default: return Category::Punctuator;
    }
}

template <class Each> void lexAll(std::string_view text, bool cpp, Each&& each) {
    // Any valid location serves: a token's offset is its distance from it.
    const clang::SourceLocation base = clang::SourceLocation::getFromRawEncoding(1);
    clang::Lexer lexer(base, options(cpp), text.data(), text.data(), text.data() + text.size());
    lexer.SetCommentRetentionState(true);
    clang::Token token;
    for (;;) {
        lexer.LexFromRawLexer(token);
        if (token.is(clang::tok::eof)) break;
        each(token, static_cast<std::size_t>(token.getLocation().getRawEncoding() - base.getRawEncoding()));
    }
}

} // namespace

std::vector<RawToken> rawTokens(std::string_view text, bool cpp) {
    std::vector<RawToken> tokens;
    lexAll(text, cpp, [&](const clang::Token& token, std::size_t offset) {
        tokens.push_back({categoryOf(token.getKind()), offset, token.getLength()});
    });
    return tokens;
}

std::size_t countRawTokens(std::string_view text, bool cpp) {
    std::size_t count = 0;
    lexAll(text, cpp, [&](const clang::Token&, std::size_t) { ++count; });
    return count;
}

} // namespace karvelo::clang_reference
