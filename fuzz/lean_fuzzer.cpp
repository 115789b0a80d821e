#include "fuzz_target.h"
#include "lean_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzOneInput(checkLeanProperties, data, size);
}
