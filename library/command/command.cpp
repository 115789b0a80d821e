#include <karvelo/command.h>

#include "formats.h"
#include "input_list.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "progress.h"
#include "report.h"

#include <karvelo/input.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace karvelo::tokenize {

namespace {

// How the run names itself in messages, and what the user types to start it:
// set once a run, before its workers start, and read by them.
command::Program invoked;

// Inputs that wait for their turn hold this much output a worker, together:
// enough that a worker seldom waits behind a large file, over the text output
// of /usr/include.
constexpr std::size_t kHeldBytesPerWorker = 4u << 20;

constexpr const char* kHelp = R"(Usage: karvelo-tokenize [OPTION]... [FILE|FOLDER]...
Split C-like source text into tokens and print one line a token, with where it
begins and what kind it is. A FOLDER is walked for its files. With no FILE, or
where FILE is -, read standard input. Files are read as they stream, so memory
stays within the longest token, and what a pipe or terminal gave is printed
before the command waits for more.

Tokens:
  word       a run of ASCII letters, digits and '_': identifiers and numbers
             alike ("3.14" is the words 3 and 14 around the special '.')
  operator   a run of other characters that are not blank: -> += <= :
  special    one character of the special set, alone; by default ( ) [ ] { } ; .
  newline    a newline, when the newline is special (as it is by default)
  literal    a quoted literal, delimiters and escapes included, across lines too
  comment    /* ... */, or // up to the line end (only with --comments)
  blank      a run of whitespace, up to and with its newline, or a newline
             that is not special (only with --blanks)
Blanks separate tokens and are not printed, and comments are skipped, unless
asked for. A backslash before a quote or a slash keeps it from opening a
literal or comment. Every byte counts, NUL and 0xFF too: bytes that are not
ASCII join operator runs. An unterminated literal or comment ends with the
text.

Token rules:
      --mode=MODE         special set: 'default' or 'angle' (adds < > ! in front)
      --special=CHARS     use exactly CHARS as the special set; \n, \t and \\
                          stand for newline, tab and backslash. The last of
                          --mode and --special given wins
      --no-single-quotes  a single quote opens no literal; it becomes special
      --comments          print comments as tokens
      --blanks            print every byte: blanks as tokens, and comments
                          as with --comments; the tokens joined are the text
      --language=LANG     'generic' (the rules above, the default), 'c' or 'c++'
                          (identifier, keyword, number, character, string,
                          punctuator, comment and other, as clang lexes them;
                          no --mode, --special or --no-single-quotes), or
                          'auto': C for .c and .h, C++ for .cc .cpp .cxx .c++
                          .hh .hpp .hxx .h++ .ipp .tcc and files without an
                          extension below include/c++/, generic otherwise

Inputs:
  -g, --glob=GLOB         in folders, tokenize only the files (and walk only
                          the folders) whose path below the folder given
                          matches GLOB, and with !GLOB, leave them out; the
                          last GLOB that matches decides. May be repeated
      --hidden            walk into hidden files and folders (names that begin
                          with '.'), which are skipped otherwise
      --no-ignore         take no notice of ignore files: .ignore anywhere,
                          and in a git work tree .gitignore, .git/info/exclude
                          and the user's excludes file
      --follow            follow symbolic links in folders, to files and to
                          folders, walking each real folder once; a link that
                          leads back to a folder it is in, and a link to
                          nothing, is reported. A link named as an argument is
                          always followed
      --binary            tokenize files of a walk that look binary (a NUL in
                          their first 8 KiB), which are skipped otherwise; a
                          file named as an argument is always tokenized
      --files-from=FILE   tokenize the files (or folders) FILE names, one a
                          line, after the arguments; - reads standard input.
                          Each name in FILE is a path: - there is a file
  -0, --null              the names in --files-from end with NUL, not newline
                          (a list of lines that holds a NUL is refused)
      --max-token-size=SIZE  skip the rest of an input at a token longer
                          than SIZE bytes (suffixes K, M, G for powers of
                          1024; 0 for no limit; default 1G), saying where
Folders are walked in sorted order of their names, byte by byte, so that the
output never depends on the file system. Standard input is read once: a second
- or /dev/stdin gives an empty text.

Globs are those of .gitignore: '*' and '?' do not match '/', '**' as a whole
name matches any number of folders, [abc] and [!abc] one character of a set,
{a,b} either of two patterns; a glob without '/' (but at its end) matches a
name at any depth, any other is matched from the folder given; a trailing '/'
matches folders only. A folder that a !GLOB matches is not walked.
A glob with a '[' or '{' left open, a '\' at its end or a range such as
[z-a] is an error, as with ripgrep; a '}' that no '{' opened is itself.
As with ripgrep, a walk leaves out what ignore files say: .ignore files
anywhere (in the folder walked, below and above it) and, in a git work tree,
what git ignores (.gitignore files, .git/info/exclude, core.excludesFile).
A .ignore file's rules come before git's; --glob comes before both, and a file
or folder a GLOB takes is walked even when hidden or ignored. A folder or file
named .git is never walked (but where a GLOB takes it), --hidden, --no-ignore
or not. An input that is the file standard output writes is skipped with
"input file is also the output", as it would read its own output back.

Output:
      --format=FORMAT     'text' (the default), 'json' or 'html'
      --tab-width=N       in HTML, a tab stop every N columns (default 8)
      --count             per input, print the number of tokens and of each
                          kind, of lines (newlines) and the final brace depth
                          ('{' minus '}' outside literals and comments), and
                          with several inputs a line of totals, instead of
                          the tokens
      --color=WHEN        colour the kind in text output: 'auto' (the
                          default: when standard output is a terminal, TERM
                          is not 'dumb' and NO_COLOR is not set), 'always' or
                          'never'
      --progress          show progress on standard error once a run has
                          lasted a second, cleared before each write when
                          standard output is the same terminal
      --no-progress       do not; the default is to when standard error is a
                          terminal, TERM is not 'dumb' and neither standard
                          output nor, when it is read, standard input is
                          that terminal
  -j, --jobs=N            tokenize N inputs at once (default: one per CPU this
                          process may run on); the output is the same, in order
  -h                      show a short usage with examples and exit
      --help              show this help and exit
  -V, --version           show the version and exit
Options go before or after the inputs; "--" ends them. An option's value may
follow after '=' or as the next argument; a long option may be shortened to
any unambiguous start.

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
lowercase hexadecimal; a file name that is not valid UTF-8 likewise has
"file_bytes" beside "file". With --count the objects are, for each input,

  {"file":"a.c","tokens":120,"lines":30,"brace_depth":0,"kinds":{"word":70,...}}

and for several inputs, at the end,

  {"total":true,"files":2,"tokens":240,"lines":60,"brace_depth":0,"kinds":{...}}

and the text lines

  a.c: tokens 120 (word 70, operator 20, ...), lines 30, brace depth 0

  total: tokens 240 (word 140, operator 40, ...), lines 60, brace depth 0

Besides the escapes JSON requires, U+2028, U+2029 and the C1 controls
(U+0080 to U+009F) are written \uXXXX, so that no reader that splits lines
at them breaks a line in two; text output writes the C1 controls' bytes \xHH.

HTML output is one page that needs nothing else: a legend of the kinds, each
switched off and on by a click, then a section for each file, its lines
numbered, with each token a box coloured by its kind that tells its kind,
LINE:COLUMN and offset when pointed at or clicked. The page shows the text
itself, so that find, select and copy give it back: blanks, tabs and line ends
as they are, comments that are not tokens greyed; a byte outside valid UTF-8
or a control character but tab and line ends as \xHH.

Exit status:
  0   every input was tokenized and written
  1   an input could not be read, was the output file, had a token longer
      than --max-token-size, changed while it was read or ran out of memory,
      or the listing of inputs ran out of memory (the others are still
      tokenized, and what came of it before stays written), or the output
      could not be written (a closed pipe ends the run quietly)
  2   a wrong command line

Examples:
  karvelo-tokenize --comments demo.c
      every token of demo.c, comments too
  karvelo-tokenize --count -g '*.{c,h}' -g '!vendor' .
      the counts of a tree's C files; vendor/ and the folders git ignores
      are not walked
  find src -name '*.c' -print0 | karvelo-tokenize -0 --files-from=- --format=json
      JSON Lines of the files that find lists
)";

constexpr const char* kUsage = R"(Usage: karvelo-tokenize [OPTION]... [FILE|FOLDER]...
Print the tokens of C-like source text, one a line: FILE:LINE:COLUMN: KIND TEXT.
With no FILE, or where FILE is -, read standard input; a FOLDER is walked.

Examples:
  karvelo-tokenize demo.c                     the tokens of demo.c
  karvelo-tokenize --format=json demo.c       the same as JSON Lines
  karvelo-tokenize --count -g '*.{c,h}' .     counts of the C files of a tree

'karvelo-tokenize --help' says everything.
)";

constexpr const char* kVersionTail = R"(Copyright (c) 2026 The Karvelo developers.
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";

// A help text with the command as the user typed it to start the run.
std::string asInvoked(std::string_view text) {
    constexpr std::string_view kWritten = "karvelo-tokenize";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = std::min(text.find(kWritten, at), text.size());
        shown.append(text, at, found - at);
        if (found == text.size()) break;
        shown += invoked.command;
        at = found + kWritten.size();
    }
    return shown;
}

// Returns the exit status 2 for its caller to pass on. It reads `invoked`, so that must be set
// before the options are parsed.
int usageError(const std::string& message) {
    const std::string line =
        std::string(invoked.name) + ": " + message + " (try '" + std::string(invoked.command) + " --help')\n";
    FdWriter(platform::kStandardError).write(line);
    return 2;
}

// A message about an input as a line of the run's, or, with no memory to
// spare, the message alone.
std::string messageLine(std::string message) {
    if (message.empty()) return message;
    try {
        return std::string(invoked.name) + ": " + message;
    } catch (const std::bad_alloc&) {
        return message;
    }
}

// A closed pipe means the reader has what it wanted; any other failure is
// said, since output was lost.
int writeFailure(const FdWriter& out, FdWriter& errors) {
    // The 0 speaks only for the write; run still returns 1 when an input failed before the pipe
    // closed.
    if (out.failure() == EPIPE) return 0;
    errors.write(std::string(invoked.name) + ": write error on standard output: " + std::strerror(out.failure()) + "\n");
    return 1;
}

unsigned workerCount(const Options& options) { return options.jobs != 0 ? options.jobs : platform::availableCpus(); }

// A terminal that asks for plain text: no colour, no progress line.
bool dumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool colorWanted(ColorChoice choice) {
    // A choice of always or never is answered here, before the environment or the terminal is
    // looked at.
    if (choice != ColorChoice::Auto) return choice == ColorChoice::Always;
    const char* noColor = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set, so NO_COLOR= leaves colour on where the terminal takes
    // it.
    return (noColor == nullptr || *noColor == '\0') && !dumbTerminal() &&
           platform::terminalTakesEscapes(platform::kStandardOutput);
}

// Whether the run reads standard input: as its input, or for --files-from;
// by every name the listing takes for it.
bool readsStandardInput(const Options& options) {
    const auto standard = [](const std::string& name) { return input::namesStandardInput(name); };
    if (options.filesFrom) return standard(*options.filesFrom) || std::any_of(options.inputs.begin(), options.inputs.end(), standard);
    return options.inputs.empty() || std::any_of(options.inputs.begin(), options.inputs.end(), standard);
}

// By default the progress line goes only where nothing else can come
// between its drawings: to a terminal that neither the output nor, when the
// run reads it, the user's typing (standard input) shares.
bool progressWanted(const Options& options) {
    // --progress or --no-progress settles it, even on a shared terminal; tokenizeAll then makes
    // the output clear the line before it writes.
    if (options.progress) return *options.progress;
    using namespace platform;
    return !dumbTerminal() && terminalTakesEscapes(kStandardError) && !sameTerminal(kStandardError, kStandardOutput) &&
           !(readsStandardInput(options) && sameTerminal(kStandardError, kStandardInput));
}

struct RunResult {
    bool allRead = true;
    bool listingOutOfMemory = false; // the listing stopped early, after `inputs`
    Counts totals;
    std::size_t counted = 0;
    std::size_t inputs = 0;

    void addLater(const RunResult& later) {
        allRead = allRead && later.allRead;
        listingOutOfMemory = later.listingOutOfMemory;
        totals += later.totals;
        counted += later.counted;
        inputs += later.inputs;
    }
};

// Which inputs a pass over the listing tokenizes: those after the first
// `skip`, and with `alone`, listed first and tokenized by this thread only.
struct Pass {
    std::size_t skip = 0;
    bool alone = false;
};

// A listing gives the same inputs in the same order each time, but for a
// list of names read from standard input, which is read once.
bool listingRepeats(const Options& options) {
    return !options.filesFrom || !input::namesStandardInput(*options.filesFrom);
}

// The reason a thread could not be started.
std::string threadFailure(const std::exception& error) {
    // The standard library reports a refused thread as std::system_error, whose code carries the
    // system's reason. Any other exception is taken for a failed allocation, such as that of the
    // vector.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return system->code().message();
    return "out of memory";
}

// A worker for a thread of the run, if there is the memory for one.
std::optional<Worker> workerIfMemory(const Options& options) {
    try {
        return std::optional<Worker>(std::in_place, options);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The threads of a run, as many as the system lets it start: a listing that
// cannot run beside the workers runs before them, and the workers that
// cannot start leave their share to the others, down to the main thread.
class Threads {
public:
    // Starts `body` in a thread of its own; false when it cannot.
    template <class Body>
    bool start(std::vector<std::jthread>& into, Body&& body) {
        // emplace_back leaves the vector as it was when the thread's constructor throws, so `into`
        // holds only threads that did start.
        try {
            into.emplace_back(std::forward<Body>(body));
            return true;
        } catch (const std::exception& error) {
            if (failure.empty()) failure = threadFailure(error);
            return false;
        }
    }

    // A thread that started without what it needs to work.
    void failedFor(const char* reason) {
        if (failure.empty()) failure = reason;
    }

    // One line about the threads that could not start, if any.
    std::string report(unsigned started, unsigned wanted) const {
        // `started` counts the main thread as well: with 8 workers wanted and 5 helpers started,
        // the line says 6 workers of 8.
        if (failure.empty()) return "";
        return std::string(invoked.name) + ": can't start a thread: " + failure + "; tokenizing with " +
               std::to_string(started) + " worker" + (started == 1 ? "" : "s") + " of " + std::to_string(wanted);
    }

private:
    std::string failure;
};

// The listing runs beside the workers, so that they start on the first
// files while it walks on.
RunResult tokenizeAll(const Options& options, FdWriter& out, FdWriter& errors, Pass pass) {
    InputQueue queue;
    // A listing that runs out of memory ends there; the inputs found so far
    // are still tokenized.
    std::atomic<bool> listingOutOfMemory{false};
    const auto list = [&] {
        std::size_t passedOver = 0;
        try {
            listInputs(options, [&](Input input) { return passedOver++ < pass.skip || queue.add(std::move(input)); });
        } catch (const std::bad_alloc&) {
            listingOutOfMemory = true;
        }
        queue.close();
    };
    Threads threads;
    std::vector<std::jthread> listing;
    if (pass.alone || !threads.start(listing, list)) list();
    Progress progress;
    StatusLine status(errors, invoked.name, progress, [&] { return queue.total(); }, progressWanted(options));
    // Output that shares the progress line's terminal clears it first.
    if (status.shown() && platform::sameTerminal(platform::kStandardError, platform::kStandardOutput))
        out.stepAsideFor(&status);
    const unsigned workers = pass.alone ? 1 : workerCount(options);
    // An input's message is held without the program's name, which is
    // written with it: at the end of memory the message may be all that
    // could be made.
    OrderedOutput ordered(out, [&](const std::string& message) { status.messageOfTheRun(message); },
                          workers * kHeldBytesPerWorker);
    const bool color = options.format == Format::Text && colorWanted(options.color);

    RunResult result;
    std::mutex resultMutex;
    const auto work = [&](std::optional<Worker>& worker) {
        const Input* input = nullptr;
        for (std::optional<std::size_t> i; !ordered.failed() && (i = queue.take(input));) {
            ordered.admit(*i);
            InputReport report = reportInput(
                worker, *input, options, color,
                [&](std::string& piece, bool now) { return ordered.write(*i, piece, now); }, progress);
            ordered.finish(*i, std::move(report.error));
            if (!report.readable || report.skipped) continue;
            std::lock_guard lock(resultMutex);
            ++result.counted;
            result.totals += report.counts;
        }
    };
    {
        // The helpers begin once all of them have started and made their
        // workers: one that started while the others already read would meet
        // the memory they took, and how many could start would depend on
        // timing. A helper without the memory for its worker leaves its
        // share to the others, as one that could not start does.
        std::mutex gateMutex;
        std::condition_variable gateChanged;
        bool gateOpen = false;
        unsigned prepared = 0;
        unsigned withoutMemory = 0;
        const auto helper = [&] {
            std::optional<Worker> worker = workerIfMemory(options);
            {
                std::unique_lock lock(gateMutex);
                ++prepared;
                if (!worker) ++withoutMemory;
                gateChanged.notify_all();
                gateChanged.wait(lock, [&] { return gateOpen; });
            }
            if (worker) work(worker);
        };
        std::vector<std::jthread> helpers;
        while (helpers.size() + 1 < workers && threads.start(helpers, helper)) {
        }
        // The main thread's worker, should it have no memory now, is made
        // again at each input, inside its guard.
        std::optional<Worker> worker = workerIfMemory(options);
        unsigned working = 0;
        {
            std::unique_lock lock(gateMutex);
            gateChanged.wait(lock, [&] { return prepared == helpers.size(); });
            gateOpen = true;
            working = static_cast<unsigned>(helpers.size() - withoutMemory) + 1;
        }
        gateChanged.notify_all();
        if (working < static_cast<unsigned>(helpers.size()) + 1) threads.failedFor("out of memory");
        if (const std::string said = threads.report(working, workers); !said.empty()) status.message(said);
        work(worker);
    }
    status.stop();
    out.stepAsideFor(nullptr);
    // After a write error nothing more is wanted: a walk of a large tree
    // stops too.
    queue.cancel();
    listing.clear();
    result.listingOutOfMemory = listingOutOfMemory;
    result.allRead = !ordered.wroteMessages();
    result.inputs = queue.total().value_or(0);
    return result;
}

int runOver(const Options& options, FdWriter& out, FdWriter& errors) {
    out.gather();
    out.write(pageHead(options));
    RunResult result = tokenizeAll(options, out, errors, {});
    // Once the threads of the run have ended, their memory is free again:
    // the rest of a listing that ran out of it is tried once more, by this
    // thread alone.
    if (result.listingOutOfMemory && !out.failed() && listingRepeats(options))
        result.addLater(tokenizeAll(options, out, errors, {result.inputs, true}));
    if (result.listingOutOfMemory) {
        out.flush();
        errors.write(messageLine("out of memory while listing the inputs; the rest are left out") + "\n");
        result.allRead = false;
    }
    if (options.count && result.inputs > 1) out.write(totalsLine(result.totals, result.counted, options.format));
    out.write(pageTail(options.format));
    out.flush();
    if (out.failed()) return std::max(writeFailure(out, errors), result.allRead ? 0 : 1);
    return result.allRead ? 0 : 1;
}

} // namespace

} // namespace karvelo::tokenize

namespace karvelo::command {

void prepareStandardStreams() { tokenize::platform::prepareStandardStreams(); }

int run(const std::vector<std::string>& arguments, const Program& program) {
    using namespace tokenize;
    invoked = program;
    Options options;
    try {
        options = parseOptions(arguments);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    FdWriter out(platform::kStandardOutput);
    FdWriter errors(platform::kStandardError);
    if (options.usage || options.help || options.version) {
        if (options.help) out.write(asInvoked(kHelp));
        else if (options.usage) out.write(asInvoked(kUsage));
        else out.write(std::string(invoked.name) + " (Karvelo) " + KARVELO_VERSION + "\n" + kVersionTail);
        return out.failed() ? writeFailure(out, errors) : 0;
    }
    try {
        return runOver(options, out, errors);
    } catch (const std::bad_alloc&) {
        // Only what a run needs before its first input can fail this way:
        // each input, the listing and the output have their own answer.
        errors.write(invoked.name);
        errors.write(": out of memory\n");
        return 1;
    }
}

} // namespace karvelo::command
