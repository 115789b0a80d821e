#pragma once

#include "char_class.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Thirty-two bytes at a time with AVX2, for the bodies of comments, in
// functions compiled for it alone and called only where the processor has it
// (see wide::usable()). Not on Windows, whose compilers do not align the
// stack for 32-byte values.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define KARVELO_WIDE_BLOCKS 1
#include <immintrin.h>
#endif

// The scanner's loops that take sixteen bytes at a time where SSE2 is there
// (the x86-64 baseline), each with a byte-by-byte twin of the same answers:
// the code for other machines, and the reference the block versions are
// tested against. A word's length varies from token to token, so a loop over
// its bytes mispredicts its exit once per word; a comment's or a literal's
// body is long and has few bytes of interest. Blanks and operator runs are
// mostly one or two bytes long and stay byte by byte.
//
// Each needs sixteen readable bytes at every position it reaches, which the
// reader keeps behind its window's limit.
namespace karvelo::detail::byte_scan {

// What a loop through a comment or a literal body found: the first byte that
// stops it, and the newlines it passed on the way.
struct BodyRun {
    const char* stop = nullptr;        // the first stop byte, or the limit
    std::uint64_t newlines = 0;        // newlines before `stop`
    const char* lastNewline = nullptr; // the last of them, or null
};

// The bytes wordStops() classifies at once.
inline constexpr unsigned kStopBlock = 64;

// The index of the lowest bit set in `bits`, which must not be 0: without the
// test for 0 that std::countr_zero adds where the processor's own count of
// trailing zeros is not assumed.
inline unsigned lowestBit(std::uint64_t bits) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctzll(bits));
#else
    return static_cast<unsigned>(std::countr_zero(bits));
#endif
}

namespace bytewise {

inline const char* skipWordChars(const char* p) {
    while (char_class::isWordChar(*p)) ++p;
    return p;
}

// Bit i set when the byte at p + i is no word character: where each word
// among the sixty-four bytes from `p` ends. All sixty-four must be readable.
inline std::uint64_t wordStops(const char* p) {
    std::uint64_t stops = 0;
    for (unsigned i = 0; i < kStopBlock; ++i)
        if (!char_class::isWordChar(p[i])) stops |= std::uint64_t{1} << i;
    return stops;
}

// Blanks: whitespace other than the newline.
inline const char* skipBlanks(const char* p) {
    while (char_class::isWhitespace(*p) && *p != '\n') ++p;
    return p;
}

// Moves through a block comment's body from `p` to the first '*' that may
// close it: one with a '/' after it and no backslash before it, or one just
// before the limit, whose next byte is not in the window yet; or to the
// limit. Counts newlines. The byte before `p` is readable: the comment's own.
inline BodyRun skipCommentBody(const char* p, const char* limit) {
    BodyRun run;
    for (; p != limit; ++p) {
        if (*p == '*' && (p + 1 == limit || (p[1] == '/' && p[-1] != '\\'))) break;
        if (*p == '\n') {
            ++run.newlines;
            run.lastNewline = p;
        }
    }
    run.stop = p;
    return run;
}

// Moves through a literal's body from `p`: a backslash takes the byte after
// it along, whatever it is, so the run stops at the first delimiter no
// backslash escapes, at the limit, or at a backslash just before the limit,
// whose escaped byte is not in the window yet. Counts newlines, escaped ones
// too.
inline BodyRun skipLiteralBody(const char* p, const char* limit, char delimiter) {
    BodyRun run;
    for (; p != limit && *p != delimiter; ++p) {
        if (*p == '\\') {
            if (p + 1 == limit) break;
            ++p;
        }
        if (*p == '\n') {
            ++run.newlines;
            run.lastNewline = p;
        }
    }
    run.stop = p;
    return run;
}

} // namespace bytewise

#if defined(__SSE2__)

namespace blockwise {

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i splat(int c) { return _mm_set1_epi8(static_cast<char>(c)); }
inline unsigned maskOf(__m128i marked) { return static_cast<unsigned>(_mm_movemask_epi8(marked)); }

// Bytes from `low` up, `count` values in all: shifted so that the range
// starts at -128, one signed compare tells them apart.
inline __m128i inRange(__m128i bytes, int low, int count) {
    return _mm_cmplt_epi8(_mm_add_epi8(bytes, splat(0x80 - low)), splat(-128 + count));
}

// The bits set in a sixteen-bit mask, without the call that a population
// count compiles to where the processor's own instruction is not assumed.
inline unsigned bitsSet(unsigned mask) {
    mask -= (mask >> 1) & 0x5555u;
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return (mask + (mask >> 8)) & 0x1Fu;
}

// Letters, digits and '_'.
inline __m128i wordBytes(__m128i bytes) {
    // Setting bit 5 folds 'A'-'Z' onto 'a'-'z' and sends no other byte there.
    const __m128i letters = inRange(_mm_or_si128(bytes, splat(0x20)), 'a', 26);
    return _mm_or_si128(_mm_or_si128(letters, inRange(bytes, '0', 10)), _mm_cmpeq_epi8(bytes, splat('_')));
}

inline void countNewlines(BodyRun& run, unsigned newlines, const char* block) {
    if (newlines == 0) return;
    run.newlines += bitsSet(newlines);
    run.lastNewline = block + (31 - __builtin_clz(newlines));
}

} // namespace blockwise

inline const char* skipWordChars(const char* p) {
    using namespace blockwise;
    for (;;) {
        // The complement has bits 16 and up set, so it always has a lowest bit.
        const auto run = static_cast<unsigned>(__builtin_ctz(~maskOf(wordBytes(load(p)))));
        p += run;
        if (run < 16) return p;
    }
}

inline std::uint64_t wordStops(const char* p) {
    using namespace blockwise;
    const std::uint64_t words = maskOf(wordBytes(load(p))) | std::uint64_t{maskOf(wordBytes(load(p + 16)))} << 16 |
                                std::uint64_t{maskOf(wordBytes(load(p + 32)))} << 32 |
                                std::uint64_t{maskOf(wordBytes(load(p + 48)))} << 48;
    return ~words;
}

inline const char* skipBlanks(const char* p) {
    using namespace blockwise;
    for (;;) {
        const __m128i bytes = load(p);
        // ' ', and '\t' to '\r' but for the newline between them.
        const __m128i controls = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, splat('\n')), inRange(bytes, '\t', 5));
        const __m128i blanks = _mm_or_si128(controls, _mm_cmpeq_epi8(bytes, splat(' ')));
        const auto run = static_cast<unsigned>(__builtin_ctz(~maskOf(blanks)));
        p += run;
        if (run < 16) return p;
    }
}

// A '*' that cannot close the comment is passed within the block, so that
// a comment's stars (a line of them, or one at each line's start) do not
// leave the loop.
inline BodyRun skipCommentBody(const char* p, const char* limit) {
    using namespace blockwise;
    const __m128i star = splat('*');
    const __m128i newline = splat('\n');
    BodyRun run;
    for (;; p += 16) {
        const __m128i bytes = load(p);
        unsigned stops = maskOf(_mm_cmpeq_epi8(bytes, star));
        const unsigned newlines = maskOf(_mm_cmpeq_epi8(bytes, newline));
        const auto left = static_cast<std::size_t>(limit - p);
        if (left < 16) stops |= 1u << left;
        for (; stops != 0; stops &= stops - 1) {
            const auto at = static_cast<unsigned>(__builtin_ctz(stops));
            const char* stop = p + at;
            if (stop == limit || stop + 1 == limit || (stop[1] == '/' && stop[-1] != '\\')) {
                countNewlines(run, newlines & ((1u << at) - 1), p);
                run.stop = stop;
                return run;
            }
        }
        countNewlines(run, newlines, p);
    }
}

// Escapes are taken within the block: the mask of stops loses a backslash's
// bit and its escaped byte's, and the search goes on in the same sixteen
// bytes, so that a literal full of escapes does not leave the loop at each.
inline BodyRun skipLiteralBody(const char* p, const char* limit, char delimiter) {
    using namespace blockwise;
    const __m128i quote = splat(delimiter);
    const __m128i backslash = splat('\\');
    const __m128i newline = splat('\n');
    BodyRun run;
    unsigned escapedFirst = 0; // 1 when a backslash ended the last block
    for (;; p += 16) {
        const __m128i bytes = load(p);
        const unsigned backslashes = maskOf(_mm_cmpeq_epi8(bytes, backslash));
        unsigned stops = (maskOf(_mm_cmpeq_epi8(bytes, quote)) | backslashes) & ~escapedFirst;
        const unsigned newlines = maskOf(_mm_cmpeq_epi8(bytes, newline));
        const auto left = static_cast<std::size_t>(limit - p);
        if (left < 16) stops |= 1u << left;
        escapedFirst = 0;
        while (stops != 0) {
            const auto at = static_cast<unsigned>(__builtin_ctz(stops));
            // The limit, a delimiter, or a backslash on the limit or just
            // before it: the escaped byte is not in the window.
            if (((backslashes >> at) & 1u) == 0 || at + 1 >= left) {
                countNewlines(run, newlines & ((1u << at) - 1), p);
                run.stop = p + at;
                return run;
            }
            // The backslash and the byte after it are content.
            stops &= ~((2u << at << 1) - 1);
            escapedFirst = at == 15;
        }
        countNewlines(run, newlines, p);
    }
}

#if defined(KARVELO_WIDE_BLOCKS)

// The comment loop thirty-two bytes at a time. A block is taken whole only
// while the limit lies past it, so that no load reaches further than the
// sixteen bytes the reader keeps readable behind the limit; the last bytes
// before the limit go to the sixteen-byte loop. Literals stay sixteen bytes
// at a time: most end inside their first block, and a wide loop for them
// measured slower on literal-heavy text.
namespace wide {

#define KARVELO_WIDE_TARGET __attribute__((target("avx2,popcnt")))

// Whether the processor runs the wide loops and the environment leaves them
// on: KARVELO_NO_AVX2 set to anything but "" or "0" turns them off. Both are
// read once, on the first call.
bool usable();

KARVELO_WIDE_TARGET inline __m256i load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
KARVELO_WIDE_TARGET inline std::uint32_t maskOf(__m256i marked) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(marked));
}
KARVELO_WIDE_TARGET inline void countNewlines(BodyRun& run, std::uint32_t newlines, const char* block) {
    if (newlines == 0) return;
    run.newlines += static_cast<std::uint64_t>(__builtin_popcount(newlines));
    run.lastNewline = block + (31 - __builtin_clz(newlines));
}
// What the sixteen-byte loop found after the wide one, added to its run.
inline BodyRun joined(const BodyRun& before, const BodyRun& after) {
    if (after.newlines == 0) return {after.stop, before.newlines, before.lastNewline};
    return {after.stop, before.newlines + after.newlines, after.lastNewline};
}

KARVELO_WIDE_TARGET inline BodyRun skipCommentBody(const char* p, const char* limit) {
    const __m256i star = _mm256_set1_epi8('*');
    const __m256i newline = _mm256_set1_epi8('\n');
    BodyRun run;
    // The limit lies past the block: a star's next byte is in the window.
    for (; limit - p >= 32; p += 32) {
        const __m256i bytes = load(p);
        std::uint32_t stops = maskOf(_mm256_cmpeq_epi8(bytes, star));
        const std::uint32_t newlines = maskOf(_mm256_cmpeq_epi8(bytes, newline));
        for (; stops != 0; stops &= stops - 1) {
            const auto at = static_cast<unsigned>(__builtin_ctz(stops));
            const char* stop = p + at;
            if (stop + 1 == limit || (stop[1] == '/' && stop[-1] != '\\')) {
                countNewlines(run, newlines & ((1u << at) - 1), p);
                run.stop = stop;
                return run;
            }
        }
        countNewlines(run, newlines, p);
    }
    return joined(run, byte_scan::skipCommentBody(p, limit));
}

} // namespace wide

#endif

#else

using bytewise::skipBlanks;
using bytewise::skipCommentBody;
using bytewise::skipLiteralBody;
using bytewise::skipWordChars;
using bytewise::wordStops;

#endif

} // namespace karvelo::detail::byte_scan
