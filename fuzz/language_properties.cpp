#include "language_properties.h"

#include "categories.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>


#include <algorithm>
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

namespace {

using karvelo::OwnedToken;
using karvelo::Settings;
using karvelo::Token;
using karvelo::TokenKind;

// Hands out its text a few bytes a read, the sizes cycling by `seed`, so
// that the window ends at ever other places of the tokens.
class TrickleBuf : public std::streambuf {
public:
    TrickleBuf(std::string text, unsigned seed) : text(std::move(text)), seed(seed) {}

protected:
    int_type underflow() override {
        if (at >= text.size()) return traits_type::eof();
        const std::size_t size = std::min<std::size_t>(1 + (seed++ * 7 + 3) % 13, text.size() - at);
        char* first = text.data() + at;
        setg(first, first, first + size);
        at += size;
        return traits_type::to_int_type(*first);
    }

private:
    std::string text;
    unsigned seed;
    std::size_t at = 0;
};

class TrickleStream : public std::istream {
public:
    TrickleStream(std::string text, unsigned seed) : std::istream(nullptr), buffer(std::move(text), seed) { rdbuf(&buffer); }

private:
    TrickleBuf buffer;
};

std::string describe(const OwnedToken& token) {
    return std::string(karvelo::name(token.kind)) + " at offset " + std::to_string(token.begin.offset) + " (" +
           std::to_string(token.text.size()) + " bytes)";
}

} // namespace

std::string checkLanguageProperties(std::string_view input, RawLexer clang) {
    if (input.empty()) return {};
    Settings settings;
    const bool cpp = (input[0] & 1) != 0;
    settings.language = cpp ? Settings::Language::Cpp : Settings::Language::C;
    settings.returnComments = (input[0] & 2) != 0;
    const std::string text(input.substr(1));

    std::vector<OwnedToken> inPlace;
    karvelo::scan(text, settings, [&](const Token& token) { inPlace.emplace_back(token); });

    // Each token is the text's bytes at its place; places follow the newlines.
    std::int64_t line = 1;
    std::size_t lineStart = 0;
    std::size_t counted = 0;
    std::size_t reached = 0;
    for (const OwnedToken& token : inPlace) {
        const auto offset = static_cast<std::size_t>(token.begin.offset);
        if (token.text.empty()) return "an empty token: " + describe(token);
        if (offset < reached || offset + token.text.size() > text.size()) return "a token out of place: " + describe(token);
        if (text.compare(offset, token.text.size(), token.text) != 0) return "a token not the text's bytes: " + describe(token);
        for (; counted < offset; ++counted)
            if (text[counted] == '\n') {
                ++line;
                lineStart = counted + 1;
            }
        if (token.begin.line != line || token.begin.column != static_cast<std::int64_t>(offset - lineStart + 1))
            return "a token's line or column is not its offset's: " + describe(token);
        reached = offset + token.text.size();
    }

    // The same tokens from a stream, refilled at every few bytes.
    for (unsigned seed = 0; seed < 2; ++seed) {
        karvelo::Tokenizer tokenizer;
        tokenizer.setSettings(settings);
        tokenizer.attach(std::make_unique<TrickleStream>(text, seed));
        std::size_t i = 0;
        for (Token token = tokenizer.next(); token.kind != TokenKind::End; token = tokenizer.next(), ++i) {
            if (i >= inPlace.size()) return "the stream gives more tokens than scan(): " + describe(OwnedToken(token));
            if (!(OwnedToken(token) == inPlace[i]))
                return "the stream's token " + describe(OwnedToken(token)) + " is not scan()'s " + describe(inPlace[i]);
        }
        if (i != inPlace.size()) return "the stream gives fewer tokens than scan()";
    }

    if (clang == nullptr) return {};
    using karvelo::clang_reference::Category;
    std::vector<std::pair<Category, std::pair<std::size_t, std::size_t>>> ours;
    for (const OwnedToken& token : inPlace) {
        if (token.kind == TokenKind::Comment && !token.complete) continue; // clang's raw lexer gives none
        ours.push_back({karvelo::clang_reference::categoryOf(token.kind, token.complete),
                        {static_cast<std::size_t>(token.begin.offset), token.text.size()}});
    }
    std::vector<std::pair<Category, std::pair<std::size_t, std::size_t>>> theirs;
    for (const auto& token : clang(text, cpp)) {
        if (token.category == Category::Comment && !settings.returnComments) continue;
        theirs.push_back({token.category, {token.offset, token.size}});
    }
    const std::size_t n = std::min(ours.size(), theirs.size());
    for (std::size_t i = 0; i < n; ++i)
        if (ours[i] != theirs[i])
            return "token " + std::to_string(i) + " at offset " + std::to_string(theirs[i].second.first) + " is clang's " +
                   std::string(karvelo::clang_reference::name(theirs[i].first)) + " of " +
                   std::to_string(theirs[i].second.second) + " bytes, Karvelo's " +
                   std::string(karvelo::clang_reference::name(ours[i].first)) + " at " +
                   std::to_string(ours[i].second.first) + " of " + std::to_string(ours[i].second.second);
    if (ours.size() != theirs.size())
        return "Karvelo gives " + std::to_string(ours.size()) + " tokens, clang " + std::to_string(theirs.size());
    return {};
}
