#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The second peer: a scanner written by hand the way a fast C lexer is, one
// pointer, a class table and a switch on the first byte's class, with the
// rules and the NUL sentinel of the re2c peer (bench/re2c_peer.re): the
// tokenizer's default settings, comments skipped. Each token goes to `sink`
// as a view of `text`; returns the number of tokens.
namespace pointer_peer {

enum Class : std::uint8_t { kOther, kEnd, kBlank, kWord, kSpecial, kQuote, kSlash, kBackslash };

inline constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    classes[0] = kEnd;
    for (unsigned char c : {' ', '\t', '\v', '\f', '\r'}) classes[c] = kBlank;
    for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kWord;
    for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kWord;
    for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kWord;
    classes['_'] = kWord;
    for (unsigned char c : {'(', ')', '[', ']', '{', '}', ';', '.', '\n'}) classes[c] = kSpecial;
    classes['"'] = kQuote;
    classes['\''] = kQuote;
    classes['/'] = kSlash;
    classes['\\'] = kBackslash;
    return classes;
}();

inline std::uint8_t classOf(const char* p) { return kClasses[static_cast<unsigned char>(*p)]; }

inline const char* skipSpacing(const char* p) {
    while (classOf(p) == kBlank || *p == '\n') ++p;
    return p;
}

// From just after the opening quote to just after the closing one, or to the end.
inline const char* literalEnd(const char* p, char quote) {
    for (;;) {
        const char c = *p;
        if (c == quote) return p + 1;
        if (c == '\0') return p;
        if (c == '\\') {
            if (p[1] == '\0') return p + 1;
            p += 2;
        } else {
            ++p;
        }
    }
}

// From the opening slash: the first "*/" whose star follows no backslash,
// the opening star among them.
inline const char* blockCommentEnd(const char* p) {
    for (const char* star = p + 1;; ++star) {
        star = std::strchr(star, '*');
        if (star == nullptr) return p + std::strlen(p);
        if (star[1] == '/' && star[-1] != '\\') return star + 2;
    }
}

// From the opening slash up to the first newline that follows no backslash.
inline const char* lineCommentEnd(const char* p) {
    for (const char* q = p + 2;; ++q) {
        q = std::strchr(q, '\n');
        if (q == nullptr) return p + std::strlen(p);
        if (q[-1] != '\\') return q;
    }
}

// Other bytes, a backslash with a quote or slash after it, and slashes that
// open no comment.
inline const char* operatorEnd(const char* p) {
    for (;;) {
        switch (classOf(p)) {
        case kOther: ++p; break;
        case kBackslash:
            ++p;
            if (*p == '"' || *p == '\'' || *p == '/') ++p;
            break;
        case kSlash:
            if (p[1] == '*' || p[1] == '/') return p;
            ++p;
            break;
        default: return p;
        }
    }
}

template <class Sink> std::size_t scan(const std::string& text, Sink&& sink) {
    const char* p = skipSpacing(text.c_str());
    std::size_t tokens = 0;
    const auto emit = [&](const char* start, const char* end) {
        sink(std::string_view(start, static_cast<std::size_t>(end - start)));
        ++tokens;
        p = end;
    };
    for (;;) {
        const char* start = p;
        switch (classOf(p)) {
        case kEnd: return tokens;
        case kBlank: ++p; break;
        case kWord: {
            const char* q = p + 1;
            while (classOf(q) == kWord) ++q;
            emit(start, q);
            break;
        }
        case kSpecial: emit(start, p + 1); break;
        case kQuote: emit(start, literalEnd(p + 1, *p)); break;
        case kSlash:
            if (p[1] == '*') p = skipSpacing(blockCommentEnd(p));
            else if (p[1] == '/') p = skipSpacing(lineCommentEnd(p));
            else emit(start, operatorEnd(p + 1));
            break;
        default: emit(start, operatorEnd(p)); break;
        }
    }
}

} // namespace pointer_peer
