#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the child finds on standard input.
struct ChildInput {
    enum class Kind { Closed, Empty, Bytes };
    Kind kind = Kind::Closed;
    std::string bytes; // for Bytes: what a pipe on standard input holds, then its end

    static ChildInput closed() { return {Kind::Closed, std::string()}; }
    static ChildInput atEnd() { return {Kind::Empty, std::string()}; }
    static ChildInput pipeHolding(std::string bytes) { return {Kind::Bytes, std::move(bytes)}; }
};

// Where the child's standard output goes.
enum class ChildOutput {
    Captured,   // into ChildResult::standardOutput
    Closed,     // none: the child starts with standard output closed
    ClosedPipe, // a pipe whose reading end is closed: writes fail with EPIPE
    FullDevice, // /dev/full: writes fail with ENOSPC (POSIX only: Windows has no such device)
};

struct ChildResult {
    int exitStatus = -1; // the status passed to exit, or -1 when killed by a signal (POSIX)
    std::string standardOutput;
    std::string standardError;
    std::string unreadInput; // for ChildInput::Bytes: what the child left in the pipe
    long peakMemoryKiB = 0;  // the child's largest resident set size (on Windows its peak working set)
};

// Runs `argv` (argv[0] is the program's path) in the folder `workingDir` and
// collects what it writes. Standard input is closed unless `input` says
// otherwise.
ChildResult runChild(const std::vector<std::string>& argv, const std::filesystem::path& workingDir,
                     const ChildInput& input = {}, ChildOutput output = ChildOutput::Captured);

// `text` as the command reads it from a file or a pipe on this system: as
// it is, but for CR LF read as LF on Windows (docs/windows.md).
inline std::string textModeInput(std::string_view text) {
#if defined(_WIN32)
    std::string read;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) read += text[at];
    return read;
#else
    return std::string(text);
#endif
}

// `text` as a program of this system writes it in text mode, as the command
// writes its messages on standard error: each LF is CR LF on Windows.
inline std::string textModeLines(std::string_view text) {
#if defined(_WIN32)
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
#else
    return std::string(text);
#endif
}
