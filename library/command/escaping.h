#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace karvelo::tokenize {

// A number in decimal, without the locale or the allocation of to_string.
template <std::integral Number> void appendNumber(std::string& out, Number number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end);
}

// Length of the valid UTF-8 sequence that starts at text[at], or 0 when the
// byte there does not start one (a stray continuation byte, an overlong form,
// a surrogate, a truncated sequence, 0xF5 to 0xFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// Appends `text` so that it stays on one line and reads back unambiguously:
// \n, \t and \\ for those characters, \xHH for other control characters and
// for bytes outside valid UTF-8; valid UTF-8 passes through unchanged.
void appendEscapedText(std::string& out, std::string_view text);

// `text` as appendEscapedText writes it: how messages name files, so that
// a name cannot act on the terminal or pass for two lines.
std::string escapedText(std::string_view text);

// Appends `text` as the contents of a JSON string: valid UTF-8 passes through
// with the escapes JSON requires; a byte outside valid UTF-8 becomes U+FFFD.
// Answers whether `text` was valid UTF-8 throughout, so that a caller can
// add its exact bytes without a second pass over it.
bool appendJsonString(std::string& out, std::string_view text);

// Appends `text` for HTML: &, <, > and " as references; newlines and tabs as
// they are; other control characters and bytes outside valid UTF-8 as \xHH
// in an element of their own, so that they cannot pass for the text "\xHH".
void appendHtmlText(std::string& out, std::string_view text);

// Appends the text of a source for a page that shows it as it is: as
// appendHtmlText, but a carriage return as the reference &#13;, the one
// form of it that reaches the page's text. The parser reads a CR written as
// it is as a line end. So the page copies back as its source, CR LF
// included, where "\x0d" would stand on every line of a CR LF file.
void appendHtmlSource(std::string& out, std::string_view text);

// Appends the bytes as lowercase hexadecimal, two digits a byte.
void appendHex(std::string& out, std::string_view bytes);

} // namespace karvelo::tokenize
