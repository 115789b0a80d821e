#pragma once

#include <cstddef>

// Counts the heap this program uses, so that a benchmark can report the peak
// of a scan: the C allocator's functions are replaced by ones that count each
// block and hand the work to glibc's allocator, which sees what operator new
// asks for as well as what the tokenizer's realloc does. Every allocation
// pays for two atomic additions; the benchmarks that time the tokenizer pay
// the same as the ones they are compared with.
namespace heap_meter {

std::size_t liveBytes();

// Starts a new peak from the bytes live now; peakBytes() then tells the most
// that were live at once since, beyond the start.
void restartPeak();
std::size_t peakBytes();

} // namespace heap_meter
