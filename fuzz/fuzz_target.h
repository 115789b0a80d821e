#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The body of a libFuzzer entry point: a failed property is a crash, so that
// libFuzzer keeps the input.
inline int fuzzOneInput(std::string (*check)(std::string_view), const std::uint8_t* data, std::size_t size) {
    const std::string failure = check(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "tokenizer property failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
