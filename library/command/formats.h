#pragma once

#include "options.h"
#include "token_writer.h"

#include <memory>
#include <string>
#include <string_view>

namespace karvelo::tokenize {

// The writer of the options' format for the input shown as `name`; `color`
// colours the kind in text output with ANSI escapes.
std::unique_ptr<TokenWriter> makeTokenWriter(const Options& options, const std::string& name, bool color);

// What names an input at the start of a --count line: "NAME: " in text, and
// in JSON the object's opening with "file", and "file_bytes" when the name is
// not valid UTF-8.
std::string countsHead(Format format, const std::string& name);

// What comes before the first input and after the last: an HTML page's head
// with its style and legend, and its close; nothing for text and JSON.
std::string pageHead(const Options& options);
std::string pageTail(Format format);

} // namespace karvelo::tokenize
