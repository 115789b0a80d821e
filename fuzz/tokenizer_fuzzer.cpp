/*
 * Hands each fuzz input to checkTokenizerProperties as raw bytes and aborts with the failure text
 * on stderr, so that libFuzzer keeps the input.
 */
#include "tokenizer_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure =
        checkTokenizerProperties(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "tokenizer property failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
