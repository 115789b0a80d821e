#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace karvelo::tokenize {

// How a front end names the run: in its messages, and as the user types it
// ("try 'NAME --help'").
struct Invocation {
    std::string_view name = "karvelo-tokenize";
    std::string_view command = "karvelo-tokenize";
};

// The whole of karvelo-tokenize: parses `arguments` (without the program's
// name), tokenizes what they name onto standard output and standard error,
// and answers the exit status. The caller has made a closed pipe show as
// EPIPE rather than as SIGPIPE (platform::prepareStandardStreams, or a
// Python process, which ignores SIGPIPE already); the signal handlers the
// progress line sets are the caller's own again when it returns.
int runCommand(const std::vector<std::string>& arguments, const Invocation& invocation = {});

} // namespace karvelo::tokenize
