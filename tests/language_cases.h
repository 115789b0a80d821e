#pragma once

// The C and C++ tables of edge cases, each row a text and its tokens as
// clang's raw lexer gives them: read by the tokenizer's suite from every
// source, and by the clang suite against clang itself.

#include <karvelo/token.h>

#include <ostream>
#include <string>
#include <vector>

namespace karvelo::language_cases {

struct Expected {
    TokenKind kind;
    std::string text;
    bool complete = true;
    friend bool operator==(const Expected&, const Expected&) = default;
};

// The text with its newlines and backslashes escaped, and other control
// and non-ASCII bytes as \xHH.
inline std::string shown(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (byte < 0x20 || byte >= 0x7F) out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        else out += c;
    }
    return out;
}

inline void PrintTo(const Expected& token, std::ostream* os) {
    *os << name(token.kind) << " \"" << shown(token.text) << '"' << (token.complete ? "" : " (incomplete)");
}

constexpr TokenKind I = TokenKind::Identifier;
constexpr TokenKind K = TokenKind::Keyword;
constexpr TokenKind N = TokenKind::Number;
constexpr TokenKind Ch = TokenKind::Character;
constexpr TokenKind S = TokenKind::String;
constexpr TokenKind P = TokenKind::Punctuator;
constexpr TokenKind Cm = TokenKind::Comment;
constexpr TokenKind O = TokenKind::Other;

struct LanguageCase {
    const char* name;
    std::string text;
    std::vector<Expected> tokens;
};

inline void PrintTo(const LanguageCase& row, std::ostream* os) { *os << row.name; }

// Rows as clang's raw lexer (gnu17) gives their tokens.
inline const std::vector<LanguageCase> kCCases = {
    {"pp_numbers", "int x = 0x1p-3 + 1..2 + .5f + 1.0_km + 1e-5 + 3.14;",
     {{K, "int"}, {I, "x"}, {P, "="}, {N, "0x1p-3"}, {P, "+"}, {N, "1..2"}, {P, "+"}, {N, ".5f"}, {P, "+"},
      {N, "1.0_km"}, {P, "+"}, {N, "1e-5"}, {P, "+"}, {N, "3.14"}, {P, ";"}}},
    // C's pp-numbers take a binary exponent's sign whatever the number.
    {"exponent_signs", "1p-3 1P+2", {{N, "1p-3"}, {N, "1P+2"}}},
    {"no_digit_separator", "1'000\nx", {{N, "1"}, {Ch, "'000", false}, {I, "x"}}},
    {"operators_apart", "a=-1; *p++=*q; a&&!b;",
     {{I, "a"}, {P, "="}, {P, "-"}, {N, "1"}, {P, ";"}, {P, "*"}, {I, "p"}, {P, "++"}, {P, "="}, {P, "*"},
      {I, "q"}, {P, ";"}, {I, "a"}, {P, "&&"}, {P, "!"}, {I, "b"}, {P, ";"}}},
    {"max_munch", "i+++++j x->*y a<=>b a::b ... ..",
     {{I, "i"}, {P, "++"}, {P, "++"}, {P, "+"}, {I, "j"}, {I, "x"}, {P, "->"}, {P, "*"}, {I, "y"}, {I, "a"},
      {P, "<="}, {P, ">"}, {I, "b"}, {I, "a"}, {P, ":"}, {P, ":"}, {I, "b"}, {P, "..."}, {P, "."}, {P, "."}}},
    {"digraphs", "<: :> <% %> %: %:%: %:% <::> a<::b>",
     {{P, "<:"}, {P, ":>"}, {P, "<%"}, {P, "%>"}, {P, "%:"}, {P, "%:%:"}, {P, "%:"}, {P, "%"}, {P, "<:"},
      {P, ":>"}, {I, "a"}, {P, "<:"}, {P, ":"}, {I, "b"}, {P, ">"}}},
    {"prefixes", "L'a' u'b' U'c' u8'd' L\"x\" u\"y\" U\"z\" u8\"w\" R\"(x)\"",
     {{Ch, "L'a'"}, {Ch, "u'b'"}, {Ch, "U'c'"}, {I, "u8"}, {Ch, "'d'"}, {S, "L\"x\""}, {S, "u\"y\""},
      {S, "U\"z\""}, {S, "u8\"w\""}, {I, "R"}, {S, "\"(x)\""}}},
    {"no_suffixes", "\"abc\"_x \"a\"s 'a'_x",
     {{S, "\"abc\""}, {I, "_x"}, {S, "\"a\""}, {I, "s"}, {Ch, "'a'"}, {I, "_x"}}},
    {"escapes", R"("a\"b" '\'' "\\" '\\')", {{S, R"("a\"b")"}, {Ch, R"('\'')"}, {S, R"("\\")"}, {Ch, R"('\\')"}}},
    {"unterminated", "'ab\n\"cd\n''\nx", {{Ch, "'ab", false}, {S, "\"cd", false}, {Ch, "''", false}, {I, "x"}}},
    {"stray_bytes", "@ ` \\ $foo a\\", {{O, "@"}, {O, "`"}, {O, "\\"}, {I, "$foo"}, {I, "a"}, {O, "\\"}}},
    {"splice_in_identifier", "in\\\nt x;", {{K, "in\\\nt"}, {I, "x"}, {P, ";"}}},
    {"splice_in_punctuator", "+\\\n+ -\\  \n=", {{P, "+\\\n+"}, {P, "-\\  \n="}}},
    {"splice_before_a_token", "a \\\n  b \\\nfoo", {{I, "a"}, {I, "b"}, {I, "\\\nfoo"}}},
    {"splice_in_comments", "// c \\\ncontinued\n/\\\n* x *\\\n/ y /\\\n/ z",
     {{Cm, "// c \\\ncontinued"}, {Cm, "/\\\n* x *\\\n/"}, {I, "y"}, {Cm, "/\\\n/ z"}}},
    {"splice_in_string", "\"a\\\nb\" x", {{S, "\"a\\\nb\""}, {I, "x"}}},
    {"comments", "/**/ /*/ x */ // y\n/* open", {{Cm, "/**/"}, {Cm, "/*/ x */"}, {Cm, "// y"}, {Cm, "/* open", false}}},
    {"no_trigraphs", "?\?/\nx", {{P, "?"}, {P, "?"}, {P, "/"}, {I, "x"}}},
    {"directive", "#include <stdio.h>", {{P, "#"}, {I, "include"}, {P, "<"}, {I, "stdio"}, {P, "."}, {I, "h"}, {P, ">"}}},
    {"utf8_identifiers", "caf\xC3\xA9 caf\\u00e9 a\xCC\x81 \xE2\x82\xAC",
     {{I, "caf\xC3\xA9"}, {I, "caf\\u00e9"}, {I, "a\xCC\x81"}, {I, "\xE2\x82\xAC"}}},
    {"not_identifiers", "\\u0041 \\u00 \xCC\x81 \xC2\xA0 \xFF \xC3 x",
     {{O, "\\u0041"}, {O, "\\"}, {I, "u00"}, {O, "\xCC\x81"}, {O, "\xC2\xA0"}, {O, "\xFF"}, {O, "\xC3"}, {I, "x"}}},
    {"keywords_of_c23", "_Bool bool typeof class nullptr", {{K, "_Bool"}, {K, "bool"}, {K, "typeof"}, {I, "class"}, {K, "nullptr"}}},
    // A NUL between a backslash and a newline is a blank where clang looks
    // back from a '/', though no splice where it reads on: the opening '*'
    // then closes the comment.
    {"nul_in_a_splice_before_a_slash", std::string("/*\\\0\n/ x", 8), {{Cm, std::string("/*\\\0\n/", 6)}, {I, "x"}}},
    // Eight digits may name a point past U+10FFFF: a universal name all the same.
    {"names_past_unicode", "\\Uaaaaaaaa ab\\Uffffffffc 1e\\U00110000",
     {{O, "\\Uaaaaaaaa"}, {I, "ab\\Uffffffffc"}, {N, "1e\\U00110000"}}},
};

// Rows as clang's raw lexer (gnu++20) gives their tokens.
inline const std::vector<LanguageCase> kCppCases = {
    {"pp_numbers", "1'000 1'a 1'_ 0x1'f 1e' 1.0_km .5f",
     {{N, "1'000"}, {N, "1'a"}, {N, "1'_"}, {N, "0x1'f"}, {N, "1e"}, {Ch, "' 1.0_km .5f", false}}},
    {"separator_before_quote", "1''", {{N, "1"}, {Ch, "''", false}}},
    // A suffix may begin with a character beyond ASCII, and holds no '$'.
    {"suffixes_beyond_ascii", "'y'\xdb\x85 \"a\"_x$ \"b\"\\u00e9x u8'c'\xc3\xa9_1",
     {{Ch, "'y'\xdb\x85"}, {S, "\"a\"_x"}, {I, "$"}, {S, "\"b\"\\u00e9x"}, {Ch, "u8'c'\xc3\xa9_1"}}},
    // A universal name may hold line splices; one that names a surrogate is
    // no identifier's.
    {"universal_names", "x\\ua\\\n00e9 y\\udbe9 \\udbe9",
     {{I, "x\\ua\\\n00e9"}, {I, "y"}, {O, "\\udbe9"}, {O, "\\udbe9"}}},
    // A binary exponent's sign goes on a hexadecimal number only, splices
    // aside; a decimal one's always.
    {"exponent_signs", "1p-3 0x1p-3 0\\\nX1P+2 1e-3 1P+2",
     {{N, "1p"}, {P, "-"}, {N, "3"}, {N, "0x1p-3"}, {N, "0\\\nX1P+2"}, {N, "1e-3"}, {N, "1P"}, {P, "+"}, {N, "2"}}},
    {"max_munch", "i+++++j x->*y a<=>b a::b p.*q ...",
     {{I, "i"}, {P, "++"}, {P, "++"}, {P, "+"}, {I, "j"}, {I, "x"}, {P, "->*"}, {I, "y"}, {I, "a"}, {P, "<=>"},
      {I, "b"}, {I, "a"}, {P, "::"}, {I, "b"}, {I, "p"}, {P, ".*"}, {I, "q"}, {P, "..."}}},
    {"less_colon_colon", "<::> a<::b> <::: %:%:",
     {{P, "<:"}, {P, ":>"}, {I, "a"}, {P, "<"}, {P, "::"}, {I, "b"}, {P, ">"}, {P, "<:"}, {P, "::"}, {P, "%:%:"}}},
    {"prefixes", "L'a' u'b' U'c' u8'd' L\"x\" u8\"w\" LR\"(x)\" u8R\"(x)\" uR\"x(y)x\"",
     {{Ch, "L'a'"}, {Ch, "u'b'"}, {Ch, "U'c'"}, {Ch, "u8'd'"}, {S, "L\"x\""}, {S, "u8\"w\""}, {S, "LR\"(x)\""},
      {S, "u8R\"(x)\""}, {S, "uR\"x(y)x\""}}},
    {"raw_string_across_lines", "R\"d(ab\n)\" c)d\" x", {{S, "R\"d(ab\n)\" c)d\""}, {I, "x"}}},
    {"raw_string_keeps_splices", "R\"(a\\\nb)\"", {{S, "R\"(a\\\nb)\""}}},
    {"raw_string_bad_delimiters", "R\"abcdefghijklmnopq(x)abcdefghijklmnopq\" R\"a b(x)a b\" x",
     {{O, "R\"abcdefghijklmnopq(x)abcdefghijklmnopq\""}, {O, "R\"a b(x)a b\""}, {I, "x"}}},
    {"raw_string_unterminated", "R\"(abc", {{S, "R\"(abc", false}}},
    {"suffixes", "\"abc\"_x \"abc\"PRIx64 \"s\"s \"a\"sv \"a\"min \"a\"sfoo 'a'_x 'a's R\"(x)\"_y",
     {{S, "\"abc\"_x"}, {S, "\"abc\""}, {I, "PRIx64"}, {S, "\"s\"s"}, {S, "\"a\"sv"}, {S, "\"a\"min"}, {S, "\"a\""},
      {I, "sfoo"}, {Ch, "'a'_x"}, {Ch, "'a'"}, {I, "s"}, {S, "R\"(x)\"_y"}}},
    // A standard suffix is told by its first letters, splices aside; what
    // follows them goes on it as on an identifier.
    {"suffixes_go_on_past_ascii", "\"a\"sv\\u00e9 \"b\"s\xc3\xa9x \"c\"sfoo\\u00e9 \"d\"s\\\nv",
     {{S, "\"a\"sv\\u00e9"}, {S, "\"b\"s\xc3\xa9x"}, {S, "\"c\""}, {I, "sfoo\\u00e9"}, {S, "\"d\"s\\\nv"}}},
    {"unterminated", "'ab\n\"cd\n''\nx", {{Ch, "'ab", false}, {S, "\"cd", false}, {Ch, "''", false}, {I, "x"}}},
    {"splices", "in\\\nt a \\\n  b +\\\n+ // c \\\nd\ne", {{K, "in\\\nt"}, {I, "a"}, {I, "b"}, {P, "+\\\n+"}, {Cm, "// c \\\nd"}, {I, "e"}}},
    {"keywords_of_cpp23", "class _Bool co_await char8_t typeof", {{K, "class"}, {I, "_Bool"}, {K, "co_await"}, {K, "char8_t"}, {I, "typeof"}}},
};

} // namespace karvelo::language_cases
