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
    enum class Mode : std::int32_t {
        Default = 0,   // the special set "()[]{};." and the newline
        Angle = 1,     // "<>!" as well as the default set
        CallerSet = 2, // exactly the bytes of `specialChars`, which may be any
    };

    Mode mode = Mode::Default;
    // The special set in CallerSet mode; unused in the others.
    std::string specialChars;
    // A single quote opens a literal, as a double quote always does. Off, it
    // opens none and is a special character, whatever the mode's set: what
    // Tokenizer::setSingleQuotes(false) has always made of it.
    bool singleQuotes = true;
    // Comments come back as tokens; otherwise they are skipped.
    bool returnComments = false;

    friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::string_view kDefaultSpecialChars = "()[]{};.\n";
inline constexpr std::string_view kAngleSpecialChars = "<>!()[]{};.\n";

// The special set that the mode of `settings` names: with singleQuotes off,
// the single quote is special besides.
inline std::string_view specialSet(const Settings& settings) {
    switch (settings.mode) {
    case Settings::Mode::Angle: return kAngleSpecialChars;
    case Settings::Mode::CallerSet: return settings.specialChars;
    case Settings::Mode::Default: break;
    }
    return kDefaultSpecialChars;
}

} // namespace karvelo

#endif // KARVELO_DETAIL_HAS_CXX20
