#pragma once

// Every public header includes this one first. Karvelo's headers are C++20
// (concepts, defaulted comparisons, std::default_sentinel_t); under an older
// standard they would fail at each of those with a page of errors that never
// says why, so they stop here with one that does.
//
// GCC and Clang go on compiling after #error, so the public headers keep
// their declarations inside #if KARVELO_DETAIL_HAS_CXX20: that way the
// message is the only error. MSVC reports the C++ standard in _MSVC_LANG and
// leaves __cplusplus at 199711L unless /Zc:__cplusplus is given.
#if defined(_MSVC_LANG)
#  define KARVELO_DETAIL_CPLUSPLUS _MSVC_LANG
#else
#  define KARVELO_DETAIL_CPLUSPLUS __cplusplus
#endif

// Anything newer than C++17 (201703L) counts: GCC and Clang gave their
// experimental -std=c++2a modes values between 201703L and 202002L.
#if KARVELO_DETAIL_CPLUSPLUS > 201703L
#  define KARVELO_DETAIL_HAS_CXX20 1
#else
#  define KARVELO_DETAIL_HAS_CXX20 0
#  error "Karvelo's headers need C++20: compile with -std=c++20 (MSVC: /std:c++20) or later"
#endif
