#pragma once

#include <string>
#include <string_view>

// What editors rely on, for the text of one fuzz input (see fuzz_input.h)
// under its generic settings and as C and C++:
//  - with blanks kept, the tokens tile the text, and leaving out the blanks
//    and the comments not asked for leaves the tokens of a scan without them;
//  - a scan resumed from the state of a line start (some of them, picked by
//    the input) gives the tokens of a scan from the start, from there on;
//  - a document of the text, after a few edits the input picks, holds the
//    tokens of a fresh scan of its text.
// Returns an empty string when everything holds, else what failed.
std::string checkEditingProperties(std::string_view input);

// The first of the three alone, under the input's generic settings: cheap
// enough for the lean target.
std::string checkLosslessProperties(std::string_view input);
