#include "differential_properties.h"
#include "editing_properties.h"
#include "fuzz_target.h"
#include "language_properties.h"

namespace {

// The generic rules against the reference scanner, then the same bytes as C
// or C++ against clang, then what editors rely on.
std::string checkAll(std::string_view input) {
    std::string failure = checkDifferentialProperties(input);
#if defined(KARVELO_CLANG_REFERENCE)
    if (failure.empty()) failure = checkLanguageProperties(input, &karvelo::clang_reference::rawTokens);
#else
    if (failure.empty()) failure = checkLanguageProperties(input);
#endif
    if (failure.empty()) failure = checkEditingProperties(input);
    return failure;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzOneInput(checkAll, data, size);
}
