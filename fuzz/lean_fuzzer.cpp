#include "editing_properties.h"
#include "fuzz_target.h"
#include "lean_properties.h"

namespace {

std::string checkAll(std::string_view input) {
    std::string failure = checkLeanProperties(input);
    if (failure.empty()) failure = checkLosslessProperties(input);
    return failure;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzOneInput(checkAll, data, size);
}
