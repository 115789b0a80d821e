#pragma once

#include <cstddef>
#include <string>

// Deterministic C-like text of about `size` bytes: functions with declarations,
// expressions and calls, identifiers and numbers, operator runs, string and
// character literals with escapes, block and line comments, braces, blank
// lines and indentation, in proportions like those of real code. The same
// size gives the same bytes on every machine.
std::string syntheticCText(std::size_t size);

// `a();b[1]={};` repeated to about `size` bytes: a token for every byte, so
// that the cost per token outweighs the cost per byte.
std::string tokenDenseText(std::size_t size);

// Lines of string and character literals with backslash escapes, short ones
// and ones longer than sixteen bytes, joined by operators, to about `size`
// bytes of whole lines: the time goes into finding where literals end.
std::string literalHeavyText(std::size_t size);

// Declarations of identifiers of 20 to 90 bytes between block comments of a
// few long lines and line comments: the time goes into long runs of one
// class of byte, where a scan that takes many bytes a step gains most.
std::string longWordsAndCommentsText(std::size_t size);
