#pragma once

#include "options.h"

#include <karvelo/input.h>
#include <karvelo/tokenizer.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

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

// Expands the command line into inputs, handed to `add` in order as they are
// found: a folder becomes its files, walked in sorted path order;
// --files-from adds the names it lists after the arguments (a list that
// cannot be read is a Failed input). Standard input is read at most once: its
// first occurrence gets its text, the later ones (and any after
// --files-from=-) an empty one. The listing stops early when `add` answers
// false.
void listInputs(const Options& options, const std::function<bool(Input)>& add);

// The inputs as the listing finds them, for workers to take in order while
// the listing goes on.
class InputQueue {
public:
    bool add(Input input); // false once cancelled
    void close();          // the listing is complete
    void cancel();         // no more inputs are wanted

    // The index of the next input not yet taken, with the input, waiting for
    // the listing to find it; none once every input is taken.
    // The input stays where it is while the queue lives.
    std::optional<std::size_t> take(const Input*& input);

    // The number of inputs once the listing is complete.
    std::optional<std::size_t> total();

private:
    std::mutex mutex;
    std::condition_variable grown;
    std::deque<Input> inputs;
    std::size_t taken = 0;
    std::size_t waiting = 0; // workers waiting for an input
    std::chrono::steady_clock::time_point lastWake;
    bool complete = false;
    bool cancelled = false;
};

// Shown for standard input in output and messages.
inline const std::string kStandardInputName = "<stdin>";

// An input's name as output and messages show it: "-" is kStandardInputName.
std::string displayName(const std::string& input);

// Why the opening or a read of a file failed, as the input layer said, for
// describeStop() to word.
inline Stop stopOf(StopReason reason, const std::error_code& error) {
    return {reason, {}, error, input::errorText(error)};
}

// Whether `bytes`, a file's first bytes, look binary: they hold a NUL.
bool looksBinary(std::string_view bytes);

// How much of a walked file is looked at by looksBinary.
inline constexpr std::size_t kBinaryProbeSize = 8192;

} // namespace karvelo::tokenize
