#pragma once

#include <array>
#include <cstdint>

// Byte classes of the scanner, as the "C" locale's classification functions
// answer them, looked up in a table built at compile time. Bytes 0x80 to 0xFF
// belong to no class.
namespace karvelo::detail::char_class {

enum : std::uint8_t { kWhitespace = 1, kWord = 2 };

inline constexpr std::array<std::uint8_t, 256> kTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = kWhitespace;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = kWord;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = kWord;
    for (int c = '0'; c <= '9'; ++c) table[c] = kWord;
    table['_'] = kWord;
    return table;
}();

// Characters are taken as bytes: a char above 0x7F must never index the table
// with a negative value.
constexpr bool isWhitespace(char c) { return kTable[static_cast<unsigned char>(c)] == kWhitespace; }
constexpr bool isWordChar(char c) { return kTable[static_cast<unsigned char>(c)] == kWord; }

} // namespace karvelo::detail::char_class
