#pragma once

#include <cstddef>

// Counts the bytes that operator new hands out in this program, so that a
// benchmark can report the heap it used. Replacing the global operator new
// makes every allocation pay for two atomic additions; the benchmarks that
// time the tokenizer pay the same as the ones they are compared with.
namespace heap_meter {

std::size_t liveBytes();

// Starts a new peak from the bytes live now; peakBytes() then tells the most
// that were live at once since, beyond the start.
void restartPeak();
std::size_t peakBytes();

} // namespace heap_meter
