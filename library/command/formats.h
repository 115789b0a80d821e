#pragma once

#include "options.h"

#include <karvelo/tokenizer.h>

#include <memory>
#include <string>
#include <string_view>

namespace karvelo::tokenize {

// Writes the tokens of one input in one output format. An input's output is
// begin(), then token() for each token in order, then end().
class TokenWriter {
public:
    virtual ~TokenWriter() = default;
    virtual void begin(std::string&) {}
    virtual void token(std::string& out, const Token& token) = 0;
    virtual void end(std::string&) {}
};

// The writer for the input shown as `name`; `color` colours the kind in text
// output with ANSI escapes.
std::unique_ptr<TokenWriter> makeTokenWriter(Format format, const std::string& name, bool color);

// What names an input at the start of a --count line: "NAME: " in text, and
// in JSON the object's opening with "file", and "file_bytes" when the name is
// not valid UTF-8.
std::string countsHead(Format format, const std::string& name);

// What comes before the first input and after the last: an HTML page's head
// with its style and legend, and its close; nothing for text and JSON.
std::string pageHead(Format format);
std::string pageTail(Format format);

} // namespace karvelo::tokenize
