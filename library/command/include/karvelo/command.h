#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

// karvelo-tokenize as a library, for the programs that run it or a part of
// it: the command itself, python -m karvelo, the Python module's walks and
// counts, and the playground's page. The WebAssembly build has the page
// alone: htmlPage(), htmlSection() and readSpecialChars().

#include <karvelo/settings.h>
#include <karvelo/token.h>
#include <karvelo/tokenizer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::command {

// How a front end names the run: in its messages, and as the user types it
// ("try 'COMMAND --help'").
struct Program {
    std::string_view name = "karvelo-tokenize";
    std::string_view command = "karvelo-tokenize";
};

// Made once at the start of a program that runs the command over its own
// standard streams: a closed pipe shows as EPIPE from a write, which ends the
// run in order, rather than as a signal; and on Windows standard input and
// output pass their bytes as they are.
void prepareStandardStreams();

// The whole of karvelo-tokenize: parses `arguments` (without the program's
// name), tokenizes what they name onto standard output and standard error,
// and answers the exit status. The caller has made a closed pipe show as
// EPIPE rather than as SIGPIPE (prepareStandardStreams(), or a Python
// process, which ignores SIGPIPE already); the signal handlers the progress
// line sets are the caller's own again when it returns.
int run(const std::vector<std::string>& arguments, const Program& program = {});

// A command line that cannot be run; the message names what is wrong.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a walk of the command's takes for `arguments` (names, and options
// such as --glob and --hidden): the files in its order, and the messages of
// what it could not walk. Throws UsageError for a wrong command line.
struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> failures; // "can't open NAME: REASON" and the like, without the program's name
};
Listing listFiles(const std::vector<std::string>& arguments);

// Whether this build's walks take git's ignore rules (through libgit2); the
// Windows build has .ignore files and --glob alone.
bool readsGitIgnoreRules();

// What --count gives for an input.
struct Counts {
    std::uint64_t tokens = 0;
    std::int64_t lines = 0;
    std::int64_t braceDepth = 0;
    std::array<std::uint64_t, kTokenKindCount> kinds{}; // tokens of each TokenKind, by its value

    Counts& operator+=(const Counts& other);
};

// The counts of a file, or why it could not be counted, in the command's
// words ("can't open NAME: REASON"), with the name escaped as messages
// show it.
struct FileCounts {
    Counts counts;
    std::string failure; // empty when counted
};

// Reads and counts each of `paths` as --count does, under `settings`; a
// token longer than `maxTokenSize` bytes (0: no limit) stops its file.
std::vector<FileCounts> countFiles(const std::vector<std::string>& paths, const Settings& settings,
                                   std::uint64_t maxTokenSize);

// What the command says of an input whose scan stopped, the name escaped as
// its messages show names: "can't open NAME: REASON", "can't read NAME:
// REASON", or "NAME:LINE:COLUMN: token longer than LIMIT; rest of NAME
// skipped", with LIMIT as the user gave it. Empty for a scan that did not stop.
std::string describeStop(const Stop& stop, std::string_view name, std::string_view limit);

// Reads a --special value: \n, \t and \\ stand for newline, tab and
// backslash. None, with the option's message in `error`, when the value has
// a lone backslash or another escape. It throws nothing, so that the
// playground, built without exceptions, reads a set as the command does.
std::optional<std::string> readSpecialChars(std::string_view value, std::string& error);

// The pieces of the HTML page of --format=html, for a page of one's own:
// the style sheet; the script that tells a token's details (JavaScript for a
// <script> element); and the legend: a check box a kind, which switches it
// off and on in every later sibling of theirs and its contents, the legend's
// entries that label them, and the box where the script shows a token's
// details.
struct HtmlPage {
    std::string style;
    std::string script;
    std::string legend;
};
HtmlPage htmlPage();

// The section of the page for `text`, shown as the file `name`, drawn as
// --format=html draws a file under `settings`, with why the scan stopped
// before the text's end, if it did.
struct HtmlSection {
    std::string html;
    Stop stop;
};
HtmlSection htmlSection(std::string_view text, std::string_view name, const Settings& settings);

// The section's text is drawn in chunks of lines: each closes at the first
// line start from this many lines on that no token drawn as a token spans.
inline constexpr std::int64_t kHtmlChunkLines = 100;

// One chunk of that section, for a page that draws its chunks one at a time
// (the playground, as its text is edited): lines `firstLine` to `lastLine`
// (from 1), whose bytes run from offset `from` to `to`, drawn from `tokens`,
// those of a scan that keeps every byte (Settings::blanks) that reach into
// the lines. A blank, or a comment not drawn as a token (`comments` false),
// may run on from the line before or into the line after: only its bytes
// within the lines are drawn. Chunks drawn so, each ending at a line start
// that no token drawn as a token spans, are the section's own chunks.
std::string htmlChunk(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to, std::int64_t firstLine,
                      std::int64_t lastLine, bool comments);

// Where each part of a long line (<span class=p>) is in a chunk's markup:
// its contents are markup[begin, end), between the part's tags, and take
// `columns` columns; they draw the bytes [from, to), which begin at column
// `column` (from 0) of line `line`. A page that draws a long line's parts
// lazily puts an empty box of that width in their place until they come
// near the screen.
struct HtmlPart {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t columns = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t line = 0;
    std::uint64_t column = 0;
};

// htmlChunk() that also tells where its parts are, in their order; with
// `outline`, their contents are left out (each part's begin is its end),
// which saves the drawing of all but the parts one draws with htmlPart().
std::string htmlChunk(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to, std::int64_t firstLine,
                      std::int64_t lastLine, bool comments, std::vector<HtmlPart>& parts, bool outline = false);

// The contents of one of those parts, from `tokens`, which reach into it:
// what htmlChunk() writes between its tags. The bytes [from, to) are drawn
// as one part whatever their columns, so that a page may keep a part's
// place while it is edited, and cut the line afresh later.
std::string htmlPart(const std::vector<Token>& tokens, const HtmlPart& part, bool comments);

// What htmlChunk() writes for the bytes [from, to), from `tokens`, which
// reach into them, where they lie outside its parts: before a chunk's
// first part, or between the part that ends a line and the first part of a
// later line. Lines may end in them; no part begins in them. (A page draws
// tabs by their place on the screen, so the markup needs no column.)
std::string htmlBetweenParts(const std::vector<Token>& tokens, std::int64_t from, std::int64_t to, bool comments);

} // namespace karvelo::command

#endif // KARVELO_DETAIL_HAS_CXX20
