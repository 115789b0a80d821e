#include "input.h"
#include "options.h"
#include "output.h"
#include "report.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace karvelo::tokenize;

namespace {

constexpr const char* kProgram = "karvelo-tokenize";

constexpr const char* kHelp = R"(Usage: karvelo-tokenize [OPTION]... [FILE]...
Split C-like source text into tokens and print one line a token, with where it
begins and what kind it is. With no FILE, or where FILE is -, read standard
input. Files are read as they stream, so memory stays within the longest token.

Tokens:
  word       a run of ASCII letters, digits and '_': identifiers and numbers
             alike ("3.14" is the words 3 and 14 around the special '.')
  operator   a run of other characters that are not blank: -> += <= :
  special    one character of the special set, alone; by default ( ) [ ] { } ; .
  newline    a newline, when the newline is special (as it is by default)
  literal    a quoted literal, delimiters and escapes included, across lines too
  comment    /* ... */, or // up to the line end (only with --comments)
Blanks separate tokens and are not printed; comments are skipped unless asked
for. A backslash before a quote or a slash keeps it from opening a literal or
comment. Every byte counts, NUL and 0xFF too: bytes that are not ASCII join
operator runs. An unterminated literal or comment ends with the text.

Options:
      --mode=MODE         special set: 'default' or 'angle' (adds < > ! in front)
      --special=CHARS     use exactly CHARS as the special set; \n, \t and \\
                          stand for newline, tab and backslash. The last of
                          --mode and --special given wins
      --no-single-quotes  a single quote opens no literal; it becomes special
      --comments          print comments as tokens
      --format=FORMAT     'text' (the default) or 'json'
      --count             per input, print the number of tokens, of lines
                          (newlines) and the final brace depth ('{' minus '}'
                          outside literals and comments), and with several
                          inputs a line of totals, instead of the tokens
  -j, --jobs=N            tokenize N inputs at once (default: one per core);
                          the output is the same, in the order given
  -h, --help              show this help and exit
      --version           show the version and exit
Options go before or after the inputs; "--" ends them. An option's value may
follow after '=' or as the next argument.

Text output, one line a token:
  FILE:LINE:COLUMN: KIND TEXT
LINE and COLUMN count from 1, COLUMN in bytes; a newline token stands on the
line it ends. In FILE and TEXT a newline is written \n, a tab \t, a backslash
\\, and any other control character or byte that is not part of valid UTF-8
\xHH; valid UTF-8 passes through. Standard input is named <stdin>.

JSON output, one object a line (JSON Lines):
  {"file":"a.c","line":1,"column":1,"offset":0,"kind":"word","text":"int"}
OFFSET counts bytes from 0. Valid UTF-8 passes through unchanged, with the
escapes JSON requires; each byte that is not part of valid UTF-8 is written as
U+FFFD in "text", and such a token also has "bytes": its exact bytes in
lowercase hexadecimal. With --count the objects are
  {"file":"a.c","tokens":120,"lines":30,"brace_depth":0}
  {"total":true,"files":2,"tokens":240,"lines":60,"brace_depth":0}
and the text lines
  a.c: tokens 120, lines 30, brace depth 0
  total: tokens 240, lines 60, brace depth 0

Exit status: 0 when every input was tokenized and written; 1 when an input
could not be read (the others are still tokenized) or the output could not be
written; 2 for a wrong command line.
)";

int usageError(const std::string& message) {
    const std::string line =
        std::string(kProgram) + ": " + message + " (try '" + kProgram + " --help')\n";
    FdWriter(STDERR_FILENO).write(line);
    return 2;
}

unsigned workerCount(const Options& options, std::size_t inputs) {
    unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(jobs, inputs));
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe must show as a write error, not end the program silently.
    std::signal(SIGPIPE, SIG_IGN);

    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    FdWriter out(STDOUT_FILENO);
    FdWriter errors(STDERR_FILENO);
    if (options.help) out.write(kHelp);
    else if (options.version) out.write(std::string(kProgram) + " " + KARVELO_VERSION + "\n");
    if (options.help || options.version) return out.failed() ? 1 : 0;

    if (options.inputs.empty()) options.inputs.push_back("-");
    const std::size_t inputs = options.inputs.size();
    OrderedOutput ordered(out, errors, inputs, 1 << 20);
    std::vector<InputReport> reports(inputs);
    std::atomic<std::size_t> nextInput{0};
    const auto work = [&] {
        for (std::size_t i; (i = nextInput++) < inputs;) {
            reports[i] = reportInput(options.inputs[i], options,
                                     [&](std::string_view bytes) { return ordered.write(i, bytes); });
            ordered.finish(i, reports[i].error.empty() ? "" : std::string(kProgram) + ": " + reports[i].error);
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned w = 0; w < workerCount(options, inputs); ++w) workers.emplace_back(work);
    workers.clear();

    bool allRead = true;
    Counts totals;
    std::size_t readInputs = 0;
    for (const InputReport& report : reports) {
        allRead = allRead && report.readable;
        if (!report.readable) continue;
        ++readInputs;
        totals.tokens += report.counts.tokens;
        totals.lines += report.counts.lines;
        totals.braceDepth += report.counts.braceDepth;
    }
    if (options.count && inputs > 1) out.write(totalsLine(totals, readInputs, options.format));

    if (out.failed()) {
        errors.write(std::string(kProgram) + ": write error on standard output: " + std::strerror(out.failure()) + "\n");
        return 1;
    }
    return allRead ? 0 : 1;
}
