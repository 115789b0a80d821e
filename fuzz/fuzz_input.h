#pragma once

#include <karvelo/tokenizer.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One fuzz input, the same for both fuzz targets: a settings header followed
// by the text to tokenize.
//   byte 0: bits 0-1 the mode (0 default, 1 angle, 2 a set of the input's own,
//           3 setMode(2)); bit 2 call setSingleQuotes with bit 3; bit 4 return
//           comments; bit 5 read the text from a file as well; bit 6 attach the
//           text again, after a scan and in the middle of one; bit 7 read the
//           text a few bytes at a time as well. Bits 5 to 7 concern only the
//           differential target.
//   with mode 2, byte 1: the set's length (0 to 15), then the set's bytes.
//   the rest: the text, any bytes.
struct FuzzSettings {
    int modeChoice = 0;
    std::string callerSet;
    bool setQuotes = false;
    bool quotesOn = true;
    bool returnComments = false;
    bool fromFile = false;
    bool attachAgain = false;
    bool trickle = false;

    // The special set these settings install, and whether a single quote
    // opens a literal under them.
    std::string installedSet() const;
    bool singleQuotesOpenLiterals() const { return !setQuotes || quotesOn; }
    // Whether the scanner's brace count follows the '{' and '}' tokens: with
    // the built-in sets braces are tokens of their own.
    bool bracesAreTokens() const { return modeChoice != 2; }
};

// Fills `settings` from the header and returns the text after it.
std::string_view decodeFuzzInput(std::string_view input, FuzzSettings& settings);

template <class Scanner>
void configure(Scanner& scanner, const FuzzSettings& settings) {
    if (settings.modeChoice == 1) scanner.setMode(karvelo::Tokenizer::kAngleMode);
    if (settings.modeChoice == 2) scanner.setSpecialChars(settings.callerSet);
    if (settings.modeChoice == 3) scanner.setMode(karvelo::Tokenizer::kCallerSetMode);
    if (settings.setQuotes) scanner.setSingleQuotes(settings.quotesOn);
    scanner.setReturnComments(settings.returnComments);
}

// ---- What a token must be, whatever scanned it -------------------------------

// Bytes as a C string literal would show them, cut short past a screenful.
std::string escaped(std::string_view bytes);
std::string describe(const karvelo::Position& p);

// Line and column of each offset, walked forward through the text: offsets
// must come in increasing order.
class LineTracker {
public:
    explicit LineTracker(std::string_view text) : text(text) {}
    karvelo::Position at(std::int64_t offset);

private:
    std::string_view text;
    std::int64_t walked = 0;
    std::int64_t lineBegin = 0;
    std::int64_t line = 1;
};

// The token rules that depend on the settings, with the special set looked up
// in a table built once.
class TokenRules {
public:
    explicit TokenRules(const FuzzSettings& settings);

    // Whether `text` fits `kind` under the settings.
    bool fitsKind(karvelo::TokenKind kind, std::string_view text) const;
    // Empty when the completeness flag is right for a token of `kind` with
    // `text` that ends at `endOffset` of a text of `textSize` bytes; else why
    // not. Only the end of the text cuts a token short, and only a literal or
    // a block comment, which otherwise close with their delimiter.
    static std::string checkCompleteness(karvelo::TokenKind kind, std::string_view text, bool complete,
                                         std::int64_t endOffset, std::int64_t textSize);

private:
    bool isSpecial(char c) const { return special[static_cast<unsigned char>(c)]; }

    bool singleQuotesOpenLiterals;
    std::array<bool, 256> special{};
};
