#pragma once

// The peers' scans, each mode a function compiled once in an object of its
// own (bench/peers.cpp): the code of a peer's loop then stays the same
// whatever changes in the library, so its speed does not move with ours.
// Compiled into the benchmark beside the library's code, a peer measured
// from 563 to 766 MB/s on the dense text with nothing of its own changed.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace peers {

// Whether the re2c peer was generated at build time (re2c installed).
bool haveRe2c();

// The re2c peer over `text`, to its first NUL; each returns the tokens.
std::size_t re2cViews(const std::string& text);   // each a view, handed to DoNotOptimize
std::size_t re2cStrings(const std::string& text); // each a std::string, built and dropped
std::size_t re2cKept(const std::string& text, std::vector<std::string>& kept); // each a string kept
std::size_t re2cBytes(const std::string& text, std::size_t& bytes);            // the views' sizes added up
// Each token to `each`, for checks rather than timing.
std::size_t re2cEach(const std::string& text, const std::function<void(std::string_view)>& each);

// The same of the pointer peer.
std::size_t pointerViews(const std::string& text);
std::size_t pointerBytes(const std::string& text, std::size_t& bytes);
std::size_t pointerEach(const std::string& text, const std::function<void(std::string_view)>& each);

// Whether clang's raw lexer is linked (libclang-14-dev installed).
bool haveClang();
// clang's raw lexer over `text` as gnu17 C or gnu++20 C++, comments kept:
// the tokens it made, or 0 without it.
std::size_t clangRawTokens(const std::string& text, bool cpp);

} // namespace peers
