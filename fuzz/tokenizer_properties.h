#pragma once

#include <string>
#include <string_view>

// One fuzz input: a settings header followed by the text to tokenize.
//   byte 0: bits 0-1 the mode (0 default, 1 angle, 2 a set of the input's own,
//           3 setMode(2)); bit 2 call setSingleQuotes with bit 3; bit 4 return
//           comments; bit 5 read the text from a file as well; bit 6 attach the
//           text again, after a scan and in the middle of one; bit 7 read the
//           text a few bytes at a time as well.
//   with mode 2, byte 1: the set's length (0 to 15), then the set's bytes.
//   the rest: the text, any bytes. attach(text, false) sees it up to its first
//           NUL; attachView, attachText, the file and the stream see all of it.
// Tokenizes the text from each source with those settings, checks what must
// hold for any input, and that every source agrees token by token with the
// reference scanner over the same bytes.
// Returns an empty string when everything holds, else what failed.
std::string checkTokenizerProperties(std::string_view input);
