#pragma once

#include <karvelo/settings.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace karvelo::detail {

// What a byte does in a scan under the current settings, as small integers
// for one switch. A special character keeps its whitespace: blanks are
// skipped, special or not.
enum class Role : std::uint8_t {
    Word,           // continues a word: a word character that is not special
    Operator,       // continues an operator run
    Brace,          // '{' or '}' that is not special: an operator byte that is counted
    Blank,          // whitespace other than the newline
    Newline,        // the newline, not special: whitespace
    SpecialNewline, // the newline, special: a token at a token boundary
    Special,        // any other special character: a token of its own
    SpecialBrace,   // '{' or '}', special: a token that is counted
    Slash,          // '/', not special: may open a comment
    SpecialSlash,   // '/', special: opens a comment only where whitespace is being dropped
    Quote,          // opens a literal, not special
    SpecialQuote,   // opens a literal only where whitespace is being dropped
    Language,       // every byte in C and C++, whose rules are a step of their own
    KeptBlank,      // whitespace other than the newline, kept as a token (Settings::blanks)
};

// The role of every byte under a scan's settings: its special set and
// whether single quotes open literals.
class ByteRoles {
public:
    ByteRoles() : ByteRoles(Settings{}) {}
    explicit ByteRoles(const Settings& settings) { configure(settings); }

    void configure(const Settings& settings);
    // Whether configure(settings) would give these roles.
    bool configuredFor(const Settings& settings) const {
        if (settings.language != language) return false;
        if (settings.singleQuotes != singleQuotes) return false;
        if (settings.blanks != keepsBlanks) return false;
        std::bitset<256> inSet;
        for (const char c : specialSet(settings)) {
            if (!special[static_cast<unsigned char>(c)]) return false;
            inSet.set(static_cast<unsigned char>(c));
        }
        if (quoteImpliedSpecial(settings)) {
            if (!special[static_cast<unsigned char>('\'')]) return false;
            inSet.set(static_cast<unsigned char>('\''));
        }
        return inSet.count() == specialCount;
    }

    Role operator[](char c) const { return roles[static_cast<unsigned char>(c)]; }
    bool isSpecial(char c) const { return special[static_cast<unsigned char>(c)]; }
    // A double quote always opens a literal, a single quote while single
    // quotes are on; a backslash before either keeps it closed.
    bool opensLiteral(char c) const { return c == '"' || (c == '\'' && singleQuotes); }
    // No word character is special: a word is any run of word characters.
    bool plainWords() const { return wordsArePlain; }

    // Whether a byte of this role ends an operator run before it, whatever
    // follows: a word, a blank or a special character other than the newline.
    static bool endsOperatorRun(Role role) {
        constexpr unsigned kEnders = 1u << static_cast<unsigned>(Role::Word) | 1u << static_cast<unsigned>(Role::Blank) |
                                     1u << static_cast<unsigned>(Role::Special) |
                                     1u << static_cast<unsigned>(Role::SpecialBrace);
        return (kEnders >> static_cast<unsigned>(role)) & 1u;
    }

    // '{' counts +1, '}' -1, everything else 0.
    static int braceChange(char c) { return (c == '{') - (c == '}'); }
    // The same for a byte known to be one of the two (of role Brace or
    // SpecialBrace): '|' lies between them, so the count is a subtraction,
    // not two compares.
    static int braceCount(char brace) {
        static_assert('{' + 1 == '|' && '|' + 1 == '}');
        return '|' - brace;
    }

private:
    Role roleOf(char c) const;

    std::array<bool, 256> special{};
    std::size_t specialCount = 0; // the bytes `special` holds
    bool singleQuotes = true;
    bool keepsBlanks = false;
    std::array<Role, 256> roles{};
    bool wordsArePlain = true;
    Settings::Language language = Settings::Language::Generic;
};

} // namespace karvelo::detail
