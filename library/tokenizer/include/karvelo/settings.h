#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

#include <cstdint>
#include <string>
#include <string_view>

namespace karvelo {

// The token rules a scan follows, as plain data: every field means the same
// whatever order it was set in.
struct Settings {
    // Whose rules make the tokens. Generic is the rules below, with their
    // special set, modes and quotes; C and C++ have tokens of their own
    // (identifier, keyword, number, character, string, punctuator, comment,
    // other), for which mode, specialChars and singleQuotes mean nothing:
    // they must stay as they are by default, or the settings are refused.
    enum class Language : std::int32_t {
        Generic = 0,
        C = 1,   // C23's keywords; otherwise as gnu17 lexes
        Cpp = 2, // C++23's keywords; otherwise as gnu++20 lexes
    };

    enum class Mode : std::int32_t {
        Default = 0,   // the special set "()[]{};." and the newline
        Angle = 1,     // "<>!" as well as the default set
        CallerSet = 2, // exactly the bytes of `specialChars`, which may be any
    };

    Mode mode = Mode::Default;
    // The special set in CallerSet mode; unused in the others.
    std::string specialChars;
    // A single quote opens a literal, as a double quote always does. Off, it
    // opens none, and in the Default and Angle modes it is a special
    // character too: what Tokenizer::setSingleQuotes(false) makes of those
    // sets. A CallerSet is exactly its specialChars.
    bool singleQuotes = true;
    // Comments come back as tokens; otherwise they are skipped.
    bool returnComments = false;
    // Nothing is dropped: whitespace and the newlines the rules drop come as
    // Blank tokens, each ending at the latest just after a newline (line
    // splices in C and C++ aside, which are taken whole), and comments come
    // as Comment tokens whether or not returnComments asks for them. The
    // tokens then hold every byte of the text, in order; the others are
    // those of a scan without it, made by the same rules (a comment that
    // returnComments would skip still counts as skipped for what follows).
    bool blanks = false;
    Language language = Language::Generic;

    friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::string_view kDefaultSpecialChars = "()[]{};.\n";
inline constexpr std::string_view kAngleSpecialChars = "<>!()[]{};.\n";

// Whether the single quote is special besides the set specialSet() gives:
// with single quotes off, in a mode that names its set.
inline bool quoteImpliedSpecial(const Settings& settings) {
    return !settings.singleQuotes && settings.mode != Settings::Mode::CallerSet;
}

// The special set that the mode of `settings` names (see quoteImpliedSpecial).
inline std::string_view specialSet(const Settings& settings) {
    switch (settings.mode) {
    case Settings::Mode::Angle: return kAngleSpecialChars;
    case Settings::Mode::CallerSet: return settings.specialChars;
    case Settings::Mode::Default: break;
    }
    return kDefaultSpecialChars;
}

// The language's name as the front ends spell it: "generic", "c", "c++".
inline std::string_view name(Settings::Language language) {
    switch (language) {
    case Settings::Language::C: return "c";
    case Settings::Language::Cpp: return "c++";
    case Settings::Language::Generic: break;
    }
    return "generic";
}

// Why no scan can follow `settings`, or empty when one can: a setting of the
// generic rules given with C or C++, which have their own.
inline std::string unusableSettings(const Settings& settings) {
    if (settings.language == Settings::Language::Generic) return {};
    const std::string language = "language " + std::string(name(settings.language));
    if (settings.mode != Settings::Mode::Default)
        return language + " has its own punctuators: a special-set mode other than Default means nothing there";
    if (!settings.specialChars.empty())
        return language + " has its own punctuators: specialChars must be empty";
    if (!settings.singleQuotes) return language + " always opens a character literal at a single quote: singleQuotes must stay on";
    return {};
}

} // namespace karvelo

#endif // KARVELO_DETAIL_HAS_CXX20
