#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ChildResult {
    int exitStatus = -1;     // the status passed to exit, or -1 when killed by a signal
    std::string standardOutput;
    std::string standardError;
};

// Runs `argv` (argv[0] is the program's path) in the folder `workingDir`, with
// standard input closed, and collects what it writes.
ChildResult runChild(const std::vector<std::string>& argv, const std::filesystem::path& workingDir);
