#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

#include <karvelo/settings.h>
#include <karvelo/token.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace karvelo {

// What a scan needs to go on from a place between two tokens as if it had
// read the text from its start: the place, the brace depth before it, and
// whether whitespace is being dropped there (the generic rules' one state
// between tokens: at the text's start, after a newline that is not special
// and after a skipped comment, a special newline, quote or slash reads
// differently; C and C++ carry no state between tokens).
//
// Kept at a line's start, it is that line start's state, or, where a token
// spans the line start (a block comment, a literal, a raw string in C++),
// the state just before that token: a scan resumed there reads the token
// again from its first byte.
struct LineState {
    Position resumeAt;
    std::int64_t braceDepth = 0;
    bool dropping = true;
    friend bool operator==(const LineState&, const LineState&) = default;
};

// The state at each line start of `text` under `settings`: element 0 for the
// text's start, element N for the start of line N + 1, which follows the
// N-th newline (one more element when the text ends with a newline). The
// tokens a scan resumed from any of them gives are exactly those a scan
// from the start gives from its resumeAt on (scan(text, settings, state,
// callback), Tokenizer::attachView(text, state)). Throws
// std::invalid_argument for settings no scan can follow.
std::vector<LineState> lineStates(std::string_view text, const Settings& settings);

} // namespace karvelo

#endif // KARVELO_DETAIL_HAS_CXX20
