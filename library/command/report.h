#pragma once

#include "input_list.h"
#include "options.h"

#include <karvelo/command.h>
#include <karvelo/input.h>
#include <karvelo/tokenizer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace karvelo::tokenize {

using command::Counts;

struct InputReport {
    bool readable = false;
    bool skipped = false; // found by a walk and binary: not tokenized, not counted
    Counts counts;
    std::string error; // "can't open NAME: reason" or "can't read NAME: reason"
};

// How far the workers have got, for the progress line.
struct Progress {
    std::atomic<std::uint64_t> inputsDone{0};
    std::atomic<std::uint64_t> bytesRead{0};
};

// Receives a piece of the output, which it may take, leaving it empty, and
// with `now` passes it on at once rather than with more to come (the input
// is about to wait); answers false when writing has failed.
using Emit = std::function<bool(std::string& piece, bool now)>;

// What a worker keeps from input to input: its tokenizer, set up from the
// options once, and the room of its buffers.
struct Worker {
    explicit Worker(const Options& options);
    // Room for `bytes` of a small file, kept from file to file and not
    // cleared: a file's read fills what it uses.
    char* fileRoom(std::size_t bytes);

    // Gives back the worker's memory kept in reserve, so that what follows
    // running out of memory (the message, the output's last lines) has
    // room; the reserve is taken again at the next input.
    void releaseReserve() { reserve.reset(); }
    void renewReserve();

    Tokenizer tokenizer;
    std::size_t maxTokenSize; // 0 for none
    // The regular file that standard output writes, if it writes one: an
    // input that is that file would read what the run writes, without end.
    std::optional<input::FileId> outputFile;
    std::string piece;        // the output, empty between inputs

private:
    // The room of a small file begins on a page, as the file's bytes do in
    // the system's cache: the kernel's copy into memory whose offset in its
    // cache line differs from the source's runs at about two thirds of its
    // speed (the reads of /usr/include's 120 MB, 107 ms against 67 ms).
    struct PageDelete {
        void operator()(char* room) const;
    };
    std::unique_ptr<char[]> reserve;
    std::unique_ptr<char[], PageDelete> fileBytes;
    std::size_t fileBytesSize = 0;
};

// Tokenizes one input with the worker's tokenizer and emits one line a token (or with --count one line
// of counts) in the format asked for, in pieces of about 64 KiB, and what it
// has when the input makes it wait. Memory stays within the longest token, or
// a small file read whole.
// Everything that goes wrong with one input ends up in its report's error.
// The worker is made first if it is not there yet.
InputReport reportInput(std::optional<Worker>& worker, const Input& input, const Options& options, bool color, const Emit& emit,
                        Progress& progress);

// The line of totals over several inputs, for --count.
std::string totalsLine(const Counts& totals, std::size_t inputs, Format format);

} // namespace karvelo::tokenize
