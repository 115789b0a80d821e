#pragma once

#include <karvelo/command.h>
#include <karvelo/settings.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace karvelo::tokenize {

enum class Format { Text, Json, Html };

enum class ColorChoice { Auto, Always, Never };

struct Options {
    // The token rules: --mode and --special (the last given wins),
    // --no-single-quotes, --comments and --blanks. With --format=html blanks
    // are always kept: the page draws every byte of its text.
    Settings settings;
    // What the page draws as tokens of its lossless scan: comments with
    // --comments or --blanks, blanks with --blanks; the rest as plain text.
    bool pageComments = false;
    bool pageBlanks = false;
    unsigned tabWidth = 8; // --tab-width: columns from one of the page's tab stops to the next
    // --language=auto: each input's language by its name (languageOf),
    // the generic rules for a name of neither.
    bool autoLanguage = false;
    Format format = Format::Text;
    bool count = false;
    unsigned jobs = 0; // 0: one per CPU this process may run on
    bool hidden = false;  // walk into hidden files and folders
    bool follow = false;  // follow symbolic links to folders
    bool binary = false;  // tokenize walked files that look binary
    bool noIgnore = false; // walks take no notice of .ignore, .gitignore and git's other excludes
    std::vector<std::string> globs; // "!GLOB" excludes
    std::optional<std::string> filesFrom; // "-" for standard input
    bool nullSeparated = false;           // --files-from names end with NUL, not newline
    ColorChoice color = ColorChoice::Auto;
    std::optional<bool> progress; // unset: when standard error is a terminal
    // A longer token ends its input with an error; 0 sets no limit. The text
    // is how the limit was given, for the message.
    std::uint64_t maxTokenSize = std::uint64_t{1} << 30;
    std::string maxTokenSizeText = "1G";
    bool usage = false; // -h: the short usage
    bool help = false;  // --help: the whole text
    bool version = false;
    std::vector<std::string> inputs; // "-" is standard input; none means standard input
};

using command::UsageError;

// Parses the arguments after the program name with getopt_long: "--opt=value"
// or "--opt value", unambiguous abbreviations of long options, "-j N" or
// "-jN", options before or after the inputs, and "--" ending the options;
// options that cannot go together are a usage error too.
Options parseOptions(const std::vector<std::string>& args);

// The language --language=auto gives an input of this path: C for .c and
// .h, C++ for .cc .cpp .cxx .c++ .hh .hpp .hxx .h++ .ipp .tcc and for a file
// without an extension below an include/c++/ folder, else the generic rules.
Settings::Language languageOf(const std::string& path);

// The bytes of a size such as 4096, 64K, 16M or 1G (powers of 1024).
std::uint64_t parseSize(const std::string& value);

// Turns the escapes \n, \t and \\ of a --special value into their characters.
std::string unescapeSpecialChars(const std::string& value);

} // namespace karvelo::tokenize
