#pragma once

#include <cstddef>
#include <string>

// Deterministic C-like text of about `size` bytes: functions with declarations,
// expressions and calls, identifiers and numbers, operator runs, string and
// character literals with escapes, block and line comments, braces, blank
// lines and indentation, in proportions like those of real code. The same
// size gives the same bytes on every machine.
std::string syntheticCText(std::size_t size);
