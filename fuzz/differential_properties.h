#pragma once

#include <string>
#include <string_view>

// Tokenizes the text of one fuzz input (see fuzz_input.h) from each source
// its settings ask for (in memory in three ways, always; a file, a stream
// read a few bytes at a time, attaching again, size limits) and checks that
// every source agrees token by token with the reference scanner over the same
// bytes, and each scan with its text. attach(text, false) sees the text up to
// its first NUL; attachView, attachText, the file and the stream see all of it.
// Returns an empty string when everything holds, else what failed.
std::string checkDifferentialProperties(std::string_view input);
