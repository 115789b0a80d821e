/*
 * Hands each input from libFuzzer to the differential property checks.
 */
#include "differential_properties.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzOneInput(checkDifferentialProperties, data, size);
}
