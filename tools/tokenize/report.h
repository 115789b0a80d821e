#pragma once

#include "options.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace karvelo::tokenize {

struct Counts {
    std::uint64_t tokens = 0;
    std::int64_t lines = 0;
    std::int64_t braceDepth = 0;
};

struct InputReport {
    bool readable = false;
    Counts counts;
    std::string error; // "can't open NAME: reason" or "can't read NAME: reason"
};

// Receives the output in pieces; answers false when writing has failed.
using Emit = std::function<bool(std::string_view)>;

// Tokenizes one input ("-" for standard input) and emits one line a token, or
// with --count one line of counts. Memory stays within the longest token.
InputReport reportInput(const std::string& input, const Options& options, const Emit& emit);

// The line of totals over several inputs, for --count.
std::string totalsLine(const Counts& totals, std::size_t inputs, Format format);

} // namespace karvelo::tokenize
