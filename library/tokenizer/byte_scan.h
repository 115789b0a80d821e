#pragma once

#include "char_class.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Skips a run of word characters sixteen bytes at a time. A word's length
// varies from token to token, so a loop over its bytes mispredicts its exit
// once per word; a block compare takes most words without a branch that
// depends on the length, which measured about a tenth faster over C headers.
// (The same for blanks, comments and literals measured slower: their runs are
// mostly one byte long, or stop often.) It needs 16 readable bytes at `p`,
// which the tokenizer's buffer keeps behind its text, and stops at a 0xFF
// byte, which is no word character: the end of the text, or of what was read.
namespace karvelo::byte_scan {

// Byte by byte, with the same answers: the code for machines without SSE2,
// and the reference the block versions are tested against.
namespace bytewise {

inline const char* skipWordChars(const char* p) {
    while (char_class::isWordChar(*p)) ++p;
    return p;
}

} // namespace bytewise

#if defined(__SSE2__)

namespace blockwise {

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bytes between `low` and `high`, both ASCII. The compares are signed, so
// bytes from 0x80 up are negative and outside.
inline __m128i between(__m128i bytes, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
}

inline __m128i equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

// How many of the sixteen bytes, from the first, are marked in `inside`.
inline std::size_t leadingRun(__m128i inside) {
    // The complement has bits 16 and up set, so it always has a lowest bit.
    return static_cast<std::size_t>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(inside))));
}

template <class Inside> const char* skipWhile(const char* p, Inside inside) {
    for (;;) {
        const std::size_t run = leadingRun(inside(load(p)));
        p += run;
        if (run < 16) return p;
    }
}

} // namespace blockwise

inline const char* skipWordChars(const char* p) {
    using namespace blockwise;
    return skipWhile(p, [](__m128i bytes) {
        // Setting bit 5 folds 'A'-'Z' onto 'a'-'z' and sends no other byte there.
        const __m128i letters = between(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z');
        return _mm_or_si128(_mm_or_si128(letters, between(bytes, '0', '9')), equal(bytes, '_'));
    });
}

#else

using bytewise::skipWordChars;

#endif

} // namespace karvelo::byte_scan
