#pragma once

#include "options.h"

#include <string>
#include <vector>

namespace karvelo::tokenize {

// One text to tokenize, in the order the output gives it.
struct Input {
    enum class Source {
        File,          // `path`, opened by name
        StandardInput, // the first "-" or /dev/stdin of the run
        SpentInput,    // a later one: standard input was read already, its text is empty
        Failed,        // found wrong before opening: `error` says how
    };
    Source source = Source::File;
    std::string path;
    bool found = false; // by a folder walk, so skipped when it looks binary
    std::string error;  // for Failed: the whole message, without the program's name
};

// Expands the command line into inputs: a folder becomes its files, walked
// in sorted path order; --files-from adds the names it lists after the
// arguments. Standard input is read at most once: its first occurrence gets
// its text, the later ones (and any after --files-from=-) an empty one.
// Throws std::runtime_error when the --files-from list cannot be read.
std::vector<Input> listInputs(const Options& options);

// Whether `bytes`, a file's first bytes, look binary: they hold a NUL.
bool looksBinary(std::string_view bytes);

// How much of a walked file is looked at by looksBinary.
inline constexpr std::size_t kBinaryProbeSize = 8192;

} // namespace karvelo::tokenize
