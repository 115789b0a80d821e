#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

#include <karvelo/detail/scanner.h>
#include <karvelo/detail/source_reader.h>
#include <karvelo/line_state.h>
#include <karvelo/settings.h>
#include <karvelo/token.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace karvelo {

namespace detail {

// The byte roles of the settings this thread last scanned with: building
// them costs more than scanning a short text, and callers mostly scan many
// texts under the same settings. They need no destructor, so a thread's
// first scan registers nothing for the thread's end: that allocates, and
// without the memory the C library ends the program.
inline const ByteRoles& rolesFor(const Settings& settings) {
    static_assert(std::is_trivially_destructible_v<ByteRoles>);
    thread_local ByteRoles roles;
    if (!roles.configuredFor(settings)) roles.configure(settings);
    return roles;
}

// Throws std::invalid_argument when no scan can follow `settings`: out of
// line, as the message's strings and the throw would otherwise sit in every
// scan() and cost the generic loop its registers.
void refuseUnusable(const Settings& settings);

} // namespace detail

// What a scan() counted, up to the last token it gave the callback.
struct ScanSummary {
    std::size_t tokens = 0;      // tokens given to the callback
    std::int64_t lineCount = 0;  // newlines read, in comments and literals too
    std::int64_t braceDepth = 0; // '{' minus '}' outside comments and literals
    bool stopped = false;        // the callback said stop before the text's end
};

// A callback takes each token; one that returns bool stops the scan by
// returning false.
template <class Callback>
concept TokenCallback = std::invocable<Callback&, const Token&>;

namespace detail {

// Throws std::invalid_argument for a resume place outside the text.
void refuseResumeBeyond(std::string_view text, const LineState& from);

// scan() from the text's start, or, given `from`, from there.
template <class Callback>
KARVELO_ALWAYS_INLINE ScanSummary scanFrom(std::string_view text, const Settings& settings, const LineState* from,
                                           Callback& callback) {
    if (settings.language != Settings::Language::Generic) [[unlikely]]
        detail::refuseUnusable(settings);
    detail::SourceReader reader;
    if (from == nullptr) {
        reader.attachInPlace(text);
    } else {
        if (from->resumeAt.offset < 0 || static_cast<std::uint64_t>(from->resumeAt.offset) > text.size()) [[unlikely]]
            detail::refuseResumeBeyond(text, *from);
        reader.attachInPlace(text, static_cast<std::size_t>(from->resumeAt.offset));
    }
    detail::Scanner scanner(reader, settings, detail::rolesFor(settings));
    if (from != nullptr) scanner.resume(*from);
    // Counted in a local, which stays in a register: the summary is the
    // caller's memory, and an increment of it each token would wait for the
    // last one's store.
    std::size_t tokens = 0;
    ScanSummary summary;
    summary.stopped = scanner.run([&](const Token& token) KARVELO_INLINE_LAMBDA {
        ++tokens;
        if constexpr (std::is_same_v<std::invoke_result_t<Callback&, const Token&>, bool>) {
            return static_cast<bool>(callback(token));
        } else {
            callback(token);
            return true;
        }
    });
    summary.tokens = tokens;
    summary.lineCount = scanner.lineCount();
    summary.braceDepth = scanner.braceDepth();
    return summary;
}

} // namespace detail

// Gives every token of `text` under `settings` to `callback`, in order: the
// tokens Tokenizer::next() gives for the same text attached with attachView
// and the same settings, by the same rules. Each token's text views `text`
// itself, at its begin.offset, and stays valid as long as `text` does.
//
// The scan is always compiled into the caller, with the callback inline in
// its loop: no call and no copy of a token between them, and what the
// callback counts stays in registers rather than in its captures' memory.
//
//   std::vector<std::string_view> words;
//   karvelo::scan(text, {}, [&](const karvelo::Token& token) {
//       if (token.kind == karvelo::TokenKind::Word) words.push_back(token.text);
//   });
template <TokenCallback Callback>
KARVELO_ALWAYS_INLINE ScanSummary scan(std::string_view text, const Settings& settings, Callback&& callback) {
    return detail::scanFrom(text, settings, nullptr, callback);
}

// The same from a state that lineStates() gave for the same text and
// settings: the tokens from `from.resumeAt` on, placed in the whole text, and
// the counts of the whole text (lineCount and braceDepth as if it had been
// read from its start; tokens only those given). Throws
// std::invalid_argument when `from` lies outside the text.
template <TokenCallback Callback>
KARVELO_ALWAYS_INLINE ScanSummary scan(std::string_view text, const Settings& settings, const LineState& from,
                                       Callback&& callback) {
    return detail::scanFrom(text, settings, &from, callback);
}

} // namespace karvelo

#endif // KARVELO_DETAIL_HAS_CXX20
