#include <karvelo/tokenizer.h>

#include "byte_roles.h"
#include "file_input.h"
#include "scanner.h"
#include "source_reader.h"

#include <stdexcept>

namespace karvelo {

std::string_view name(TokenKind kind) {
    switch (kind) {
    case TokenKind::End: return "end";
    case TokenKind::Word: return "word";
    case TokenKind::Operator: return "operator";
    case TokenKind::Special: return "special";
    case TokenKind::Newline: return "newline";
    case TokenKind::Literal: return "literal";
    case TokenKind::Comment: return "comment";
    }
    return "unknown";
}

// The reading layer, the byte roles and the scanner, with what the older
// calls ask about the token last returned.
struct Tokenizer::Impl {
    Impl() : scanner(reader) {}

    bool attached() {
        scanner.restart();
        lastBegin = Position{};
        lastKind = TokenKind::End;
        return reader.error().empty();
    }

    SourceReader reader;
    Scanner scanner;
    Position lastBegin;
    TokenKind lastKind = TokenKind::End;
};

Tokenizer::Tokenizer() : impl(std::make_unique<Impl>()) {}

Tokenizer::Tokenizer(const std::string& name, bool isFile) : Tokenizer() {
    if (!name.empty() && !attach(name, isFile)) {
        const std::string temp = "can't open " + name;
        throw std::runtime_error(temp);
    }
}

Tokenizer::~Tokenizer() = default;

bool Tokenizer::attach(const std::string& name, bool isFile) {
    if (!isFile) {
        // In-memory text ends at its first NUL, as a C string would.
        impl->reader.attachCopy(std::string_view(name).substr(0, name.find('\0')));
        return impl->attached();
    }
    std::string reason;
    if (auto file = openFileInput(name, reason)) impl->reader.attachInput(std::move(file));
    else impl->reader.attachFailed(std::move(reason));
    return impl->attached();
}

// A null stream reads as an empty text, and is not usable.
bool Tokenizer::attach(std::unique_ptr<std::istream> stream) {
    const bool usable = stream && stream->good();
    impl->reader.attachInput(std::make_unique<StreamInput>(std::move(stream)));
    impl->attached();
    return usable;
}

bool Tokenizer::attachView(std::string_view text) {
    impl->reader.attachInPlace(text);
    return impl->attached();
}

bool Tokenizer::attachText(std::string text) {
    impl->reader.attachOwned(std::move(text));
    return impl->attached();
}

Token Tokenizer::next() { return impl->scanner.next(); }

std::string Tokenizer::nextToken() {
    const Token token = impl->scanner.next();
    impl->lastBegin = token.begin;
    impl->lastKind = token.kind;
    return std::string(token.text);
}

const std::string& Tokenizer::error() const {
    return impl->scanner.error().empty() ? impl->reader.error() : impl->scanner.error();
}

void Tokenizer::setMaxTokenSize(std::size_t bytes) { impl->scanner.setMaxTokenSize(bytes); }

void Tokenizer::setMode(std::int32_t m) { impl->scanner.roles().setMode(m); }

void Tokenizer::setSpecialChars(const std::string& chars) { impl->scanner.roles().setSpecialChars(chars); }

void Tokenizer::setSingleQuotes(bool on) { impl->scanner.roles().setSingleQuotes(on); }

void Tokenizer::setReturnComments(bool on) { impl->scanner.setReturnComments(on); }

Position Tokenizer::tokenPosition() const { return impl->lastBegin; }

TokenKind Tokenizer::tokenKind() const { return impl->lastKind; }

TokenKind Tokenizer::kindOf(std::string_view token) const {
    if (token.empty()) return TokenKind::End;
    const char first = token.front();
    const ByteRoles& roles = impl->scanner.roles();
    const auto runKind = [&roles](char c) {
        if (roles.isSpecial(c)) return c == '\n' ? TokenKind::Newline : TokenKind::Special;
        return roles[c] == Role::Word ? TokenKind::Word : TokenKind::Operator;
    };
    if (token.size() == 1 && roles.isSpecial(first)) return runKind(first);
    if (token.starts_with("/*") || token.starts_with("//")) return TokenKind::Comment;
    if (roles.opensLiteral(first)) return TokenKind::Literal;
    return runKind(first);
}

std::int64_t Tokenizer::getLineCount() const { return impl->scanner.lineCount(); }

std::int64_t Tokenizer::getBraceDepth() const { return impl->scanner.braceDepth(); }

} // namespace karvelo
