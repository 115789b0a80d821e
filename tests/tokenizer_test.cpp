#include <karvelo/detail/byte_scan.h>
#include <karvelo/detail/char_class.h>
#include "mirrowen.h"

#include "support/guarded_bytes.h"
#include "support/temp_dir.h"
#include "trickle_stream.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <cstring>
#include <sstream>
#include <functional>
#include <istream>
#include <iterator>
#include <memory>
#include <ranges>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace std::string_literals;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;
using Snapshots = std::vector<std::string>;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// ---- Seeing tokens ----------------------------------------------------------

// A token copied out of the tokenizer, whose own text lasts only until it
// next scans.
using Seen = karvelo::OwnedToken;

Seen seen(const Token& token) { return Seen(token); }

// The text as the command writes it: a newline as \n, a tab as \t, a
// backslash as \\ and every other byte outside printable ASCII as \xHH.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (byte < 0x20 || byte >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string lineColumn(const Position& at) { return std::to_string(at.line) + ":" + std::to_string(at.column); }

// "1:3-1:9 literal \"open (incomplete)": begin and end, kind, text, and
// whether a literal or comment was cut short.
std::string render(const Seen& token) {
    return lineColumn(token.begin) + "-" + lineColumn(token.end) + " " + std::string(karvelo::name(token.kind)) + " " +
           escaped(token.text) + (token.complete ? "" : " (incomplete)");
}

Snapshots rendered(const std::vector<Seen>& tokens) {
    Snapshots out;
    for (const Seen& token : tokens) out.push_back(render(token));
    return out;
}

// A place with its offset, for comparing places whole.
std::string place(const Position& at) { return lineColumn(at) + "@" + std::to_string(at.offset); }

// Where a scan of all of `text` ends: one past its last byte.
Position endOf(std::string_view text) {
    const std::size_t lastNewline = text.rfind('\n');
    const std::size_t lineStart = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
    const auto size = static_cast<std::int64_t>(text.size());
    return {size, 1 + std::ranges::count(text, '\n'), size - static_cast<std::int64_t>(lineStart) + 1};
}

// What holds for every token of any scan: it is the source's own bytes at
// its offsets, and it begins where the one before it ended or later.
void expectOwnBytes(const Token& token, std::string_view source, std::int64_t reached) {
    const std::string shown = render(seen(token));
    EXPECT_FALSE(token.text.empty()) << shown;
    EXPECT_GE(token.begin.offset, reached) << shown << ": offsets must grow";
    EXPECT_EQ(token.end.offset - token.begin.offset, static_cast<std::int64_t>(token.text.size())) << shown;
    if (token.begin.offset < 0 || token.begin.offset > static_cast<std::int64_t>(source.size())) {
        ADD_FAILURE() << shown << " begins outside the text, at " << token.begin.offset;
        return;
    }
    EXPECT_EQ(token.text, source.substr(static_cast<std::size_t>(token.begin.offset), token.text.size())) << shown;
}

struct Scan {
    std::vector<Seen> tokens;
    Seen end; // the End token
    std::int64_t lines = 0;
    std::int64_t braces = 0;
    std::string error;
};

// After the last token: End, and End again at the same place.
void finishScan(Tokenizer& tokenizer, Scan& scan, const Token& end) {
    scan.end = seen(end);
    const Token again = tokenizer.next();
    EXPECT_EQ(again.kind, TokenKind::End) << "the end is sticky, but got " << render(seen(again));
    EXPECT_EQ(place(again.begin), place(end.begin)) << "End stays where the scan ended";
    EXPECT_EQ(place(again.end), place(end.end));
    scan.lines = tokenizer.getLineCount();
    scan.braces = tokenizer.getBraceDepth();
    scan.error = tokenizer.error();
}

// The tokens of `source`, read with next(); every token is non-empty, so a
// scan that gives more tokens than the source has bytes does not end.
Scan scanByNext(Tokenizer& tokenizer, std::string_view source) {
    Scan scan;
    std::int64_t reached = 0;
    for (;;) {
        const Token token = tokenizer.next();
        if (token.kind == TokenKind::End) {
            finishScan(tokenizer, scan, token);
            return scan;
        }
        expectOwnBytes(token, source, reached);
        reached = token.end.offset;
        scan.tokens.push_back(seen(token));
        if (scan.tokens.size() > source.size()) {
            ADD_FAILURE() << "the scan does not end";
            return scan;
        }
    }
}

Scan scanByRange(Tokenizer& tokenizer, std::string_view source) {
    Scan scan;
    std::int64_t reached = 0;
    for (const Token& token : tokenizer.tokens()) {
        expectOwnBytes(token, source, reached);
        reached = token.end.offset;
        scan.tokens.push_back(seen(token));
        if (scan.tokens.size() > source.size()) {
            ADD_FAILURE() << "the range does not end";
            return scan;
        }
    }
    finishScan(tokenizer, scan, tokenizer.next());
    return scan;
}

// The older calls see a token's text, where it begins and its kind.
struct Placed {
    std::string text;
    std::string at;
    TokenKind kind;
    friend bool operator==(const Placed&, const Placed&) = default;
};

void PrintTo(const Placed& token, std::ostream* os) {
    *os << testing::PrintToString(token.text) << " at " << token.at << " " << karvelo::name(token.kind);
}

std::vector<Placed> placed(const std::vector<Seen>& tokens) {
    std::vector<Placed> out;
    for (const Seen& token : tokens) out.push_back({token.text, place(token.begin), token.kind});
    return out;
}

// Up to `most` tokens by nextToken(), then the empty one with where the scan
// ended.
std::vector<Placed> scanByNextToken(Tokenizer& tokenizer, std::size_t most) {
    std::vector<Placed> out;
    for (std::string text = tokenizer.nextToken(); !text.empty() && out.size() <= most; text = tokenizer.nextToken())
        out.push_back({text, place(tokenizer.tokenPosition()), tokenizer.tokenKind()});
    out.push_back({"", place(tokenizer.tokenPosition()), tokenizer.tokenKind()});
    return out;
}

// ---- Settings ---------------------------------------------------------------

using Configure = void (*)(Tokenizer&);

void defaults(Tokenizer&) {}
void angle(Tokenizer& t) { t.setMode(Tokenizer::kAngleMode); }
void comments(Tokenizer& t) { t.setReturnComments(true); }
void angleWithComments(Tokenizer& t) { angle(t), comments(t); }
void noSingleQuotes(Tokenizer& t) { t.setSingleQuotes(false); }
void singleQuoteSpecial(Tokenizer& t) { t.setSingleQuotes(true); }
void commaOnly(Tokenizer& t) { t.setSpecialChars(","); }
void commaAndFF(Tokenizer& t) { t.setSpecialChars(",\xFF"); }
void nulSpecial(Tokenizer& t) { t.setSpecialChars("\0,"s); }
void letterSpecial(Tokenizer& t) { t.setSpecialChars("q;"); }
void slashSpecial(Tokenizer& t) { t.setSpecialChars("/"); }

// ---- Sources ----------------------------------------------------------------

// A stream that owns its stream buffer.
template <class Buffer> class OwningStream : public std::istream {
public:
    template <class... Args>
    explicit OwningStream(Args&&... args) : std::istream(nullptr), buffer(std::forward<Args>(args)...) {
        rdbuf(&buffer);
        if constexpr (requires { buffer.watch(*this); }) buffer.watch(*this);
    }

private:
    Buffer buffer;
};

template <class Buffer, class... Args> std::unique_ptr<std::istream> streamOf(Args&&... args) {
    return std::make_unique<OwningStream<Buffer>>(std::forward<Args>(args)...);
}


enum class Via { View, GuardedEnd, GuardedStart, Text, Copy, File, Descriptor, Trickle, Unbuffered };

struct Source {
    const char* name;
    Via via;
    std::size_t seed = 0;
};

// Every way a text reaches the scanner: in place (also right before, and
// right after, a page that cannot be read), taken over, copied up to its
// first NUL, from a file, a few bytes at a time, for every cycle of piece
// sizes, which puts a refill at every place in every token, and from a
// stream buffer that holds no bytes at all.
const Source kSources[] = {
    {"View", Via::View},
    {"GuardedEnd", Via::GuardedEnd},
    {"GuardedStart", Via::GuardedStart},
    {"Text", Via::Text},
    {"CopyToNul", Via::Copy},
    {"File", Via::File},
    {"Descriptor", Via::Descriptor},
    {"Trickle0", Via::Trickle, 0},
    {"Trickle1", Via::Trickle, 1},
    {"Trickle2", Via::Trickle, 2},
    {"Trickle3", Via::Trickle, 3},
    {"Trickle4", Via::Trickle, 4},
    {"Trickle5", Via::Trickle, 5},
    {"Trickle6", Via::Trickle, 6},
    {"Unbuffered", Via::Unbuffered},
};

// A stream buffer without a buffer: it never has bytes ready (in_avail() is
// 0), and each byte comes from uflow(), one call a byte.
class UnbufferedBuf : public std::streambuf {
public:
    explicit UnbufferedBuf(std::string text) : text(std::move(text)) {}

protected:
    int_type underflow() override {
        return at < text.size() ? traits_type::to_int_type(text[at]) : traits_type::eof();
    }
    int_type uflow() override {
        return at < text.size() ? traits_type::to_int_type(text[at++]) : traits_type::eof();
    }

private:
    std::string text;
    std::size_t at = 0;
};

// A descriptor of the caller's, open for reading, closed at the end of its scope.
class OpenDescriptor {
public:
    explicit OpenDescriptor(const std::filesystem::path& file) {
#if defined(_WIN32)
        descriptor = CreateFileA(file.string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    }
    ~OpenDescriptor() { closeNow(); }
    OpenDescriptor(const OpenDescriptor&) = delete;
    OpenDescriptor& operator=(const OpenDescriptor&) = delete;

    karvelo::Descriptor get() const { return descriptor; }
    void closeNow() {
#if defined(_WIN32)
        if (descriptor != INVALID_HANDLE_VALUE) CloseHandle(descriptor);
        descriptor = INVALID_HANDLE_VALUE;
#else
        if (descriptor >= 0) close(descriptor);
        descriptor = -1;
#endif
    }

private:
#if defined(_WIN32)
    karvelo::Descriptor descriptor = INVALID_HANDLE_VALUE;
#else
    karvelo::Descriptor descriptor = -1;
#endif
};

// Keeps what a source needs while it is read: the caller's bytes of a view,
// in a block of exactly their size so that the sanitizers see a read past
// them, and the folder of a file.
class SourceKeeper {
public:
    bool attach(Tokenizer& tokenizer, const Source& source, const std::string& text) {
        switch (source.via) {
        case Via::View:
            bytes = std::make_unique<char[]>(text.size());
            std::ranges::copy(text, bytes.get());
            return tokenizer.attachView({bytes.get(), text.size()});
        case Via::GuardedEnd:
        case Via::GuardedStart:
            guarded = std::make_unique<GuardedBytes>(
                text, source.via == Via::GuardedEnd ? GuardedBytes::Guard::After : GuardedBytes::Guard::Before);
            return tokenizer.attachView(guarded->view());
        case Via::Text: return tokenizer.attachText(text);
        case Via::Copy: return tokenizer.attach(text, false);
        // A text file of this system, which a file source reads back as `text`.
        case Via::File: return tokenizer.attach(dir.writeText("input.c", text).string(), true);
        case Via::Descriptor:
            // A descriptor kept open from an attach before would keep the file from being written.
            descriptor.reset();
            descriptor = std::make_unique<OpenDescriptor>(dir.writeText("input.c", text));
            return tokenizer.attachDescriptor(descriptor->get());
        case Via::Trickle: return tokenizer.attach(std::make_unique<karvelo::TrickleStream>(text, source.seed));
        case Via::Unbuffered: return tokenizer.attach(streamOf<UnbufferedBuf>(text));
        }
        return false;
    }

private:
    std::unique_ptr<char[]> bytes;
    std::unique_ptr<GuardedBytes> guarded;
    TempDir dir;
    std::unique_ptr<OpenDescriptor> descriptor;
};

// ---- The scan table ---------------------------------------------------------

struct ScanCase {
    const char* name;
    std::string text;
    Snapshots tokens;
    Configure configure = defaults;
    std::int64_t lines = 0;
    std::int64_t braces = 0;
};

const ScanCase kScanCases[] = {
    {"SampleSentence", "tokens from a string: -> int x;",
     {"1:1-1:7 word tokens", "1:8-1:12 word from", "1:13-1:14 word a", "1:15-1:21 word string", "1:21-1:22 operator :",
      "1:23-1:25 operator ->", "1:26-1:29 word int", "1:30-1:31 word x", "1:31-1:32 special ;"}},
    {"Brackets", "foo(bar[1]);",
     {"1:1-1:4 word foo", "1:4-1:5 special (", "1:5-1:8 word bar", "1:8-1:9 special [", "1:9-1:10 word 1",
      "1:10-1:11 special ]", "1:11-1:12 special )", "1:12-1:13 special ;"}},
    {"WordThenOperatorRun", "abc123_def+=9", {"1:1-1:11 word abc123_def", "1:11-1:13 operator +=", "1:13-1:14 word 9"}},
    {"DecimalNumberSplits", "3.14", {"1:1-1:2 word 3", "1:2-1:3 special .", "1:3-1:5 word 14"}},
    {"ExponentSplits", "1e-5", {"1:1-1:3 word 1e", "1:3-1:4 operator -", "1:4-1:5 word 5"}},
    {"SpacesSeparateOperators", "x = -1",
     {"1:1-1:2 word x", "1:3-1:4 operator =", "1:5-1:6 operator -", "1:6-1:7 word 1"}},
    {"OperatorRunStaysTogether", "x<=y", {"1:1-1:2 word x", "1:2-1:4 operator <=", "1:4-1:5 word y"}},
    {"AngleModeSplitsOperatorRun", "x<=y",
     {"1:1-1:2 word x", "1:2-1:3 special <", "1:3-1:4 operator =", "1:4-1:5 word y"}, angle},
    {"AngleModeSpecials", "if(!a<b)",
     {"1:1-1:3 word if", "1:3-1:4 special (", "1:4-1:5 special !", "1:5-1:6 word a", "1:6-1:7 special <",
      "1:7-1:8 word b", "1:8-1:9 special )"},
     angle},
    {"LeadingBlanks", "  lead", {"1:3-1:7 word lead"}},
    {"TabIsOneColumn", "\tx", {"1:2-1:3 word x"}},
    {"NewlineAmongBlanks", "a  \n  b", {"1:1-1:2 word a", R"(1:4-2:1 newline \n)", "2:3-2:4 word b"}, defaults, 1},
    {"EachNewlineIsAToken", "a\n\nb",
     {"1:1-1:2 word a", R"(1:2-2:1 newline \n)", R"(2:1-3:1 newline \n)", "3:1-3:2 word b"}, defaults, 2},
    {"LeadingNewlineIsDropped", "\nx", {"2:1-2:2 word x"}, defaults, 1},
    {"LeadingNewlineBeforeLongLine", "\nabcdefghijklmnopqrstuvwxyz", {"2:1-2:27 word abcdefghijklmnopqrstuvwxyz"},
     defaults, 1},
    {"TrailingNewline", "x\n", {"1:1-1:2 word x", R"(1:2-2:1 newline \n)"}, defaults, 1},
    {"NewlineAfterSpecial", "a;\n", {"1:1-1:2 word a", "1:2-1:3 special ;", R"(1:3-2:1 newline \n)"}, defaults, 1},
    {"CarriageReturnIsBlank", "a\r\nb;\r\n",
     {"1:1-1:2 word a", R"(1:3-2:1 newline \n)", "2:1-2:2 word b", "2:2-2:3 special ;", R"(2:4-3:1 newline \n)"},
     defaults, 2},
    {"OnlyNewlines", "\n\n\n", {}, defaults, 3},
    {"OnlyBlanks", "  \t \r\v\f ", {}},
    {"EmptyText", "", {}},
    {"PositionsAcrossLines", "a+/*c*/-\"q\"\n\t{ \"x\ny\" }\n//e\n",
     {"1:1-1:2 word a", "1:2-1:3 operator +", "1:3-1:8 comment /*c*/", "1:8-1:9 operator -", R"(1:9-1:12 literal "q")",
      R"(1:12-2:1 newline \n)", "2:2-2:3 special {", R"(2:4-3:3 literal "x\ny")", "3:4-3:5 special }",
      R"(3:5-4:1 newline \n)", "4:1-4:4 comment //e", R"(4:4-5:1 newline \n)"},
     comments, 4},

    // Comments.
    {"BlockCommentSkipped", "a/*c*/b", {"1:1-1:2 word a", "1:7-1:8 word b"}},
    {"BlockCommentReturned", "a/*c*/b", {"1:1-1:2 word a", "1:2-1:7 comment /*c*/", "1:7-1:8 word b"}, comments},
    {"LineCommentSkippedWithItsNewline", "ab//xx\ncd", {"1:1-1:3 word ab", "2:1-2:3 word cd"}, defaults, 1},
    {"LineCommentReturned", "ab//xx\ncd",
     {"1:1-1:3 word ab", "1:3-1:7 comment //xx", R"(1:7-2:1 newline \n)", "2:1-2:3 word cd"}, comments, 1},
    {"CommentSeparatesOperators", "+/*c*/=", {"1:1-1:2 operator +", "1:7-1:8 operator ="}},
    {"OperatorRunStopsBeforeLineComment", "x+//c\ny", {"1:1-1:2 word x", "1:2-1:3 operator +", "2:1-2:2 word y"},
     defaults, 1},
    {"LineCommentAfterOperatorReturned", "x+//c\ny",
     {"1:1-1:2 word x", "1:2-1:3 operator +", "1:3-1:6 comment //c", R"(1:6-2:1 newline \n)", "2:1-2:2 word y"},
     comments, 1},
    {"CommentAfterOperatorReturned", "+/*c*/=", {"1:1-1:2 operator +", "1:2-1:7 comment /*c*/", "1:7-1:8 operator ="},
     comments},
    {"EscapedSlashOpensNothing", "a\\/*c*/",
     {"1:1-1:2 word a", R"(1:2-1:5 operator \\/*)", "1:5-1:6 word c", "1:6-1:8 operator */"}},
    {"LoneSlash", "a/b", {"1:1-1:2 word a", "1:2-1:3 operator /", "1:3-1:4 word b"}},
    {"StarSlashAfterOpening", "a/*/b", {"1:1-1:2 word a", "1:5-1:6 word b"}},
    {"NewlineAfterSkippedComment", "x/*c*/\ny", {"1:1-1:2 word x", "2:1-2:2 word y"}, defaults, 1},
    {"SpecialRightAfterSkippedComment", "/*c*/(x", {"1:6-1:7 special (", "1:7-1:8 word x"}},
    {"EscapedStarSlashDoesNotClose", "/* a \\*/ b */c", {R"(1:1-1:14 comment /* a \\*/ b */)", "1:14-1:15 word c"},
     comments},
    {"BackslashContinuesLineComment", "// a\\\nb\nc",
     {R"(1:1-2:2 comment // a\\\nb)", R"(2:2-3:1 newline \n)", "3:1-3:2 word c"}, comments, 2},
    {"LineCommentAtEndIsComplete", "x //end", {"1:1-1:2 word x", "1:3-1:8 comment //end"}, comments},
    {"LineCommentEndingInBackslashIsComplete", "//a\\", {R"(1:1-1:5 comment //a\\)"}, comments},
    {"SkippedLineCommentAtEnd", "x //c\n", {"1:1-1:2 word x"}, defaults, 1},
    {"SpecialSlashOpensCommentOnlyWhereBlanksAreDropped", "/*c*/x/*d*/",
     {"1:6-1:7 word x", "1:7-1:8 special /", "1:8-1:9 operator *", "1:9-1:10 word d", "1:10-1:11 operator *",
      "1:11-1:12 special /"},
     slashSpecial},

    // Literals.
    {"EscapedQuoteInLiteral", "x = \"a\\\"b\" + y",
     {"1:1-1:2 word x", "1:3-1:4 operator =", R"(1:5-1:11 literal "a\\"b")", "1:12-1:13 operator +",
      "1:14-1:15 word y"}},
    {"EvenBackslashesClose", "\"a\\\\\"b", {R"(1:1-1:6 literal "a\\\\")", "1:6-1:7 word b"}},
    {"OddBackslashesEscape", "\"\\\\\\\"x\" y", {R"(1:1-1:8 literal "\\\\\\"x")", "1:9-1:10 word y"}},
    {"EscapedQuoteOpensNothing", "a\\\"b", {"1:1-1:2 word a", R"(1:2-1:4 operator \\")", "1:4-1:5 word b"}},
    {"CharLiteral", "c = 'q';", {"1:1-1:2 word c", "1:3-1:4 operator =", "1:5-1:8 literal 'q'", "1:8-1:9 special ;"}},
    {"EscapedCharLiteral", "'\\''", {R"(1:1-1:5 literal '\\'')"}},
    {"QuoteAfterOperator", "+\"q\"", {"1:1-1:2 operator +", R"(1:2-1:5 literal "q")"}},
    {"LiteralEndsAtOnce", "\"a\"b", {R"(1:1-1:4 literal "a")", "1:4-1:5 word b"}},
    {"EmptyLiteral", "\"\"", {R"(1:1-1:3 literal "")"}},
    {"MultiLineLiteral", "\"multi\nline\" q", {R"(1:1-2:6 literal "multi\nline")", "2:7-2:8 word q"}, defaults, 1},
    {"EscapedNewlineInLiteral", "\"a\\\nb\" c", {R"(1:1-2:3 literal "a\\\nb")", "2:4-2:5 word c"}, defaults, 1},
    {"SingleQuoteAsPlainChar", "don't stop",
     {"1:1-1:4 word don", "1:4-1:5 special '", "1:5-1:6 word t", "1:7-1:11 word stop"}, noSingleQuotes},
    {"SingleQuoteSpecialAsLookahead", "x 'y' z",
     {"1:1-1:2 word x", "1:3-1:4 special '", "1:4-1:5 word y", "1:5-1:6 special '", "1:7-1:8 word z"},
     singleQuoteSpecial},
    {"SingleQuoteSpecialAtStartOpens", "'y'", {"1:1-1:4 literal 'y'"}, singleQuoteSpecial},

    // Cut short by the end of the text.
    {"UnterminatedLiteral", "x \"open", {"1:1-1:2 word x", R"(1:3-1:8 literal "open (incomplete))"}},
    {"UnterminatedLiteralAcrossLines", "\"a\nb", {R"(1:1-2:2 literal "a\nb (incomplete))"}, defaults, 1},
    {"UnterminatedCharLiteral", "'ab", {"1:1-1:4 literal 'ab (incomplete)"}},
    {"LoneQuoteAtEnd", "+\"", {"1:1-1:2 operator +", R"(1:2-1:3 literal " (incomplete))"}},
    {"LiteralEndingInLoneBackslash", "x \"ab\\", {"1:1-1:2 word x", R"(1:3-1:7 literal "ab\\ (incomplete))"}},
    {"QuoteThenLoneBackslash", "\"\\", {R"(1:1-1:3 literal "\\ (incomplete))"}},
    {"UnterminatedBlockComment", "x /*open", {"1:1-1:2 word x", "1:3-1:9 comment /*open (incomplete)"}, comments},
    {"UnterminatedBlockCommentSkipped", "x /*open\n", {"1:1-1:2 word x"}, defaults, 1},
    {"OpeningAloneIsUnterminated", "/*", {"1:1-1:3 comment /* (incomplete)"}, comments},
    {"UnterminatedCommentEndingInStar", "/*a*", {"1:1-1:5 comment /*a* (incomplete)"}, comments},

    // Settings.
    {"CallerSet", "a,b c", {"1:1-1:2 word a", "1:2-1:3 special ,", "1:3-1:4 word b", "1:5-1:6 word c"}, commaOnly},
    {"CallerSetNewlineIsBlank", "a\n,(+)", {"1:1-1:2 word a", "2:1-2:2 special ,", "2:2-2:5 operator (+)"}, commaOnly,
     1},
    {"BracesCounted", "{{}", {"1:1-1:2 special {", "1:2-1:3 special {", "1:3-1:4 special }"}, defaults, 0, 1},
    {"BraceDepthGoesNegative", "}", {"1:1-1:2 special }"}, defaults, 0, -1},
    {"BracesInOperatorRunCounted", "a{{+}", {"1:1-1:2 word a", "1:2-1:6 operator {{+}"}, commaOnly, 0, 1},
    {"BracesInLiteralsAndCommentsIgnored", "{ \"}\" /* { */ }",
     {"1:1-1:2 special {", R"(1:3-1:6 literal "}")", "1:15-1:16 special }"}},
    {"NewlinesInCommentsAndLiteralsCounted", "a /* x\ny */ \"p\nq\" '{' // z\n",
     {"1:1-1:2 word a", R"(2:6-3:3 literal "p\nq")", "3:4-3:7 literal '{'"}, defaults, 3},
    {"AngleModeWithComments", "a<</*x*/!",
     {"1:1-1:2 word a", "1:2-1:3 special <", "1:3-1:4 special <", "1:4-1:9 comment /*x*/", "1:9-1:10 special !"},
     angleWithComments},
    // A special word character splits a word, wherever it stands in a long one.
    {"SpecialLetterSplitsWords", "abqcd qq longidentifierq_with_q_inside;",
     {"1:1-1:3 word ab", "1:3-1:4 special q", "1:4-1:6 word cd", "1:7-1:8 special q", "1:8-1:9 special q",
      "1:10-1:24 word longidentifier", "1:24-1:25 special q", "1:25-1:31 word _with_", "1:31-1:32 special q",
      "1:32-1:39 word _inside", "1:39-1:40 special ;"},
     letterSpecial},
    // Before the text's first byte there is no byte, least of all a NUL.
    {"NulInCallerSetBeforeFirstByte", "ab,c", {"1:1-1:3 word ab", "1:3-1:4 special ,", "1:4-1:5 word c"}, nulSpecial},
    {"NulInCallerSetOnEmptyText", "", {}, nulSpecial},

    // 0xFF is a byte like any other above 0x7F.
    {"FFBetweenWords", "x\xFFy", {"1:1-1:2 word x", R"(1:2-1:3 operator \xFF)", "1:3-1:4 word y"}},
    {"FFFirst", "\xFFy", {R"(1:1-1:2 operator \xFF)", "1:2-1:3 word y"}},
    {"FFLast", "x\xFF\xFF", {"1:1-1:2 word x", R"(1:2-1:4 operator \xFF\xFF)"}},
    {"FFContinuesOperatorRun", "a+\xFF=b", {"1:1-1:2 word a", R"(1:2-1:5 operator +\xFF=)", "1:5-1:6 word b"}},
    {"FFRunStopsBeforeComment", "\xFF/*c*/", {R"(1:1-1:2 operator \xFF)"}},
    {"FFKeptInLiteral", "\"ab\xFF" "cd\"", {R"(1:1-1:8 literal "ab\xFFcd")"}},
    {"FFKeptInBlockComment", "/*ab\xFF*/x", {R"(1:1-1:8 comment /*ab\xFF*/)", "1:8-1:9 word x"}, comments},
    {"FFInSkippedBlockComment", "/*\xFF*/x", {"1:6-1:7 word x"}},
    {"FFKeptInLineComment", "//a\xFF\nb", {R"(1:1-1:5 comment //a\xFF)", R"(1:5-2:1 newline \n)", "2:1-2:2 word b"},
     comments, 1},
    {"FFInCallerSetIsSpecial", "a,b\xFF,c",
     {"1:1-1:2 word a", "1:2-1:3 special ,", "1:3-1:4 word b", R"(1:4-1:5 special \xFF)", "1:5-1:6 special ,",
      "1:6-1:7 word c"},
     commaAndFF},
    // Bytes above 0x7F are neither blank nor word characters.
    {"HighBytesFormOperatorRuns", "caf\xC3\xA9 \x80x",
     {"1:1-1:4 word caf", R"(1:4-1:6 operator \xC3\xA9)", R"(1:7-1:8 operator \x80)", "1:8-1:9 word x"}},

    // NUL is an ordinary byte except to a copy, which ends at it.
    {"NulInOperatorRun", "ab\0cd"s, {"1:1-1:3 word ab", R"(1:3-1:4 operator \x00)", "1:4-1:6 word cd"}},
    {"NulRuns", "ab\0cd\0\0"s,
     {"1:1-1:3 word ab", R"(1:3-1:4 operator \x00)", "1:4-1:6 word cd", R"(1:6-1:8 operator \x00\x00)"}},
    {"NulInLiteral", "\"a\0b\""s, {R"(1:1-1:6 literal "a\x00b")"}},
    {"NulInCallerSetIsSpecial", "a\0b"s, {"1:1-1:2 word a", R"(1:2-1:3 special \x00)", "1:3-1:4 word b"}, nulSpecial},
};

struct RowSource {
    const ScanCase* row;
    const Source* source;
};

void PrintTo(const RowSource& p, std::ostream* os) { *os << p.row->name << " from " << p.source->name; }

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Every row from every source; a copy of a text holding a NUL would see only
// its start, which TokenizerSource.CopyOfTextEndsAtFirstNul checks.
std::vector<RowSource> everyRowFromEverySource() {
    std::vector<RowSource> out;
    for (const ScanCase& row : kScanCases)
        for (const Source& source : kSources)
            if (source.via != Via::Copy || !holdsNul(row.text)) out.push_back({&row, &source});
    return out;
}

class ScanTable : public testing::TestWithParam<RowSource> {
protected:
    const ScanCase& row() const { return *GetParam().row; }

    // A tokenizer with the row's settings, its text attached from the source.
    Tokenizer& attached(Tokenizer& tokenizer) {
        row().configure(tokenizer);
        EXPECT_TRUE(keeper.attach(tokenizer, *GetParam().source, row().text));
        return tokenizer;
    }

    SourceKeeper keeper;
};

TEST_P(ScanTable, NextGivesTheRowsTokens) {
    Tokenizer tokenizer;
    const Scan scan = scanByNext(attached(tokenizer), row().text);
    EXPECT_EQ(rendered(scan.tokens), row().tokens);
    EXPECT_EQ(scan.lines, row().lines);
    EXPECT_EQ(scan.braces, row().braces);
    EXPECT_EQ(scan.error, "");
    EXPECT_EQ(place(scan.end.begin), place(endOf(row().text))) << "End stands where the text ends";
    EXPECT_EQ(place(scan.end.end), place(endOf(row().text)));
}

TEST_P(ScanTable, RangeForGivesWhatNextGives) {
    Tokenizer byNext;
    const Scan expected = scanByNext(attached(byNext), row().text);
    Tokenizer byRange;
    const Scan scan = scanByRange(attached(byRange), row().text);
    EXPECT_EQ(rendered(scan.tokens), rendered(expected.tokens));
    EXPECT_EQ(place(scan.end.begin), place(expected.end.begin));
    EXPECT_EQ(scan.lines, expected.lines);
    EXPECT_EQ(scan.braces, expected.braces);
}

TEST_P(ScanTable, NextTokenWithItsPositionAndKindAgreesWithNext) {
    Tokenizer byNext;
    const Scan expected = scanByNext(attached(byNext), row().text);
    std::vector<Placed> expectedPlaced = placed(expected.tokens);
    expectedPlaced.push_back({"", place(expected.end.begin), TokenKind::End});
    Tokenizer byNextToken;
    EXPECT_EQ(scanByNextToken(attached(byNextToken), row().text.size()), expectedPlaced);
    EXPECT_EQ(byNextToken.nextToken(), "") << "the end is sticky";
    EXPECT_EQ(byNextToken.getLineCount(), expected.lines);
    EXPECT_EQ(byNextToken.getBraceDepth(), expected.braces);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, ScanTable, testing::ValuesIn(everyRowFromEverySource()),
                         [](const testing::TestParamInfo<RowSource>& info) {
                             return std::string(info.param.row->name) + "_" + info.param.source->name;
                         });

// The table's short texts are copied behind the reader's sentinel; each
// again, long enough to be scanned in place where it lies, must give the same
// tokens between unreadable pages as on the heap, through next() and scan().
TEST(TokenizerGuardedText, RowsScannedInPlaceReadNothingOutsideTheirBytes) {
    for (const ScanCase& row : kScanCases) {
        SCOPED_TRACE(row.name);
        const std::string text = row.text + std::string(40, ' ') + "\n" + row.text;
        Tokenizer onHeap;
        row.configure(onHeap);
        onHeap.attachText(text);
        const Snapshots expected = rendered(scanByNext(onHeap, text).tokens);
        for (const GuardedBytes::Guard guard : {GuardedBytes::Guard::Before, GuardedBytes::Guard::After}) {
            const GuardedBytes bytes(text, guard);
            Tokenizer guarded;
            row.configure(guarded);
            guarded.attachView(bytes.view());
            EXPECT_EQ(rendered(scanByNext(guarded, text).tokens), expected);
            std::vector<Seen> scanned;
            karvelo::scan(bytes.view(), guarded.settings(), [&](const Token& token) { scanned.push_back(seen(token)); });
            EXPECT_EQ(rendered(scanned), expected);
        }
    }
}

// ---- The same table through scan() ----------------------------------------

class ScanFunctionTable : public testing::TestWithParam<const ScanCase*> {};

// scan() takes the settings that the row's setters leave in a tokenizer, and
// gives the row's tokens, each a view of the text at its offset.
TEST_P(ScanFunctionTable, ScanGivesTheRowsTokens) {
    const ScanCase& row = *GetParam();
    Tokenizer configured;
    row.configure(configured);
    const auto bytes = std::make_unique<char[]>(row.text.size() + 1);
    std::ranges::copy(row.text, bytes.get());
    const std::string_view text(bytes.get(), row.text.size());
    std::vector<Seen> tokens;
    std::size_t misplaced = 0;
    const karvelo::ScanSummary summary = karvelo::scan(text, configured.settings(), [&](const Token& token) {
        misplaced += token.text.data() != text.data() + token.begin.offset;
        tokens.push_back(seen(token));
    });
    EXPECT_EQ(rendered(tokens), row.tokens);
    EXPECT_EQ(misplaced, 0u) << "tokens that do not view the text";
    EXPECT_EQ(summary.tokens, tokens.size());
    EXPECT_EQ(summary.lineCount, row.lines);
    EXPECT_EQ(summary.braceDepth, row.braces);
    EXPECT_FALSE(summary.stopped);
}

std::vector<const ScanCase*> everyRow() {
    std::vector<const ScanCase*> rows;
    for (const ScanCase& row : kScanCases) rows.push_back(&row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanFunctionTable, testing::ValuesIn(everyRow()),
                         [](const testing::TestParamInfo<const ScanCase*>& info) { return info.param->name; });

// A callback that answers false ends the scan after that token, with the
// counts up to it.
TEST(ScanFunction, CallbackStopsTheScan) {
    const std::string text = "a {\nb {\nc {\nd";
    std::vector<std::string> seenTexts;
    const karvelo::ScanSummary summary = karvelo::scan(text, {}, [&](const Token& token) {
        seenTexts.push_back(token.str());
        return token.text != "b";
    });
    EXPECT_EQ(seenTexts, (std::vector<std::string>{"a", "{", "\n", "b"}));
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.tokens, 4u);
    EXPECT_EQ(summary.lineCount, 1);
    EXPECT_EQ(summary.braceDepth, 1);
}

// ---- Cheap long streams -----------------------------------------------------

// Serves `head`, then `count` bytes of `fill`, then `tail`; the long run is one
// 1 MiB block served over and over, so gigabytes cost only their scan.
class RunBuf : public std::streambuf {
public:
    RunBuf(std::string head, char fill, std::int64_t count, std::string tail)
        : head(std::move(head)), block(kMiB, fill), remaining(count), tail(std::move(tail)) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (stage == 0 && serve(head)) return traits_type::to_int_type(*gptr());
        if (stage == 1 && remaining > 0) {
            const auto size = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kMiB));
            remaining -= static_cast<std::int64_t>(size);
            setg(block.data(), block.data(), block.data() + size);
            return traits_type::to_int_type(*gptr());
        }
        if (stage == 1) stage = 2;
        if (stage == 2 && serve(tail)) return traits_type::to_int_type(*gptr());
        return traits_type::eof();
    }

private:
    // Serves a piece once; false when it is empty, which moves on too.
    bool serve(std::string& piece) {
        ++stage;
        if (piece.empty()) return false;
        setg(piece.data(), piece.data(), piece.data() + piece.size());
        return true;
    }

    std::string head;
    std::string block;
    std::int64_t remaining;
    std::string tail;
    int stage = 0; // 0 head, 1 run, 2 tail, 3 done
};

// A stream buffer that serves one block, then fails: by answering the end,
// by throwing, as a stream over a failing device may, or by setting badbit on
// its stream and answering the end, as a stream that checks its device does.
enum class Failure { Ends, Throws, TurnsBad };

class FailingAfterFirstBlock : public std::streambuf {
public:
    explicit FailingAfterFirstBlock(Failure failure) : failure(failure) {}
    void watch(std::istream& owner) { stream = &owner; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (served) {
            if (failure == Failure::Throws) throw std::runtime_error("disk on fire");
            if (failure == Failure::TurnsBad) stream->setstate(std::ios::badbit);
            return traits_type::eof();
        }
        served = true;
        setg(block, block, block + sizeof block - 1);
        return traits_type::to_int_type(*gptr());
    }

private:
    char block[9] = "abc def ";
    Failure failure;
    std::istream* stream = nullptr;
    bool served = false;
};


// ---- Counts past 2^31 -------------------------------------------------------

constexpr std::int64_t k2To31 = std::int64_t{1} << 31;

TEST(TokenizerCounts, LineCountPastTwoToThe31InASkippedComment) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<RunBuf>("/*", '\n', k2To31 + 5, "*/x")));
    const Token x = tokenizer.next();
    // 2^31 + 5 newlines put "*/x" on line 2^31 + 6; x follows "/*", the
    // newlines and "*/".
    EXPECT_EQ(render(seen(x)), "2147483654:3-2147483654:4 word x");
    EXPECT_EQ(x.begin.offset, 2'147'483'657);
    EXPECT_EQ(tokenizer.getLineCount(), 2'147'483'653);
    const Token end = tokenizer.next();
    EXPECT_EQ(end.kind, TokenKind::End);
    EXPECT_EQ(place(end.begin), "2147483654:4@2147483658");
    EXPECT_EQ(tokenizer.error(), "");
}

TEST(TokenizerCounts, ColumnPastTwoToThe31InASkippedComment) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<RunBuf>("/*", ' ', k2To31 + 10, "*/x")));
    const Token x = tokenizer.next();
    // "/*", 2^31 + 10 blanks and "*/" are 2^31 + 14 bytes before x.
    EXPECT_EQ(render(seen(x)), "1:2147483663-1:2147483664 word x");
    EXPECT_EQ(x.begin.offset, 2'147'483'662);
    EXPECT_EQ(tokenizer.getLineCount(), 0);
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.error(), "");
}

// ---- Errors -----------------------------------------------------------------

TEST(TokenizerErrors, StreamThatEndsAfterItsFirstBlockJustEnds) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<FailingAfterFirstBlock>(Failure::Ends)));
    const Scan scan = scanByNext(tokenizer, "abc def ");
    EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:4 word abc", "1:5-1:8 word def"}));
    EXPECT_EQ(place(scan.end.begin), "1:9@8");
    EXPECT_EQ(scan.error, "");
}

TEST(TokenizerErrors, StreamThatThrowsEndsTheTextWithItsReason) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<FailingAfterFirstBlock>(Failure::Throws)));
    Scan scan;
    EXPECT_NO_THROW(scan = scanByNext(tokenizer, "abc def "));
    EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:4 word abc", "1:5-1:8 word def"}));
    EXPECT_EQ(place(scan.end.begin), "1:9@8");
    EXPECT_EQ(scan.error, "disk on fire");
}

// A caller's stream may be set to throw on any state bit. Its state still
// follows the reads (eofbit at the end, badbit when its buffer fails), but the
// throws that this asks for stay inside the reader: the scan ends, or stops
// with the buffer's own reason, and the stream keeps the mask it was given.
TEST(TokenizerErrors, StreamSetToThrowEndsAsAnyOtherStream) {
    using State = std::ios::iostate;
    const State masks[] = {std::ios::eofbit, std::ios::failbit, std::ios::badbit,
                           std::ios::eofbit | std::ios::failbit | std::ios::badbit};
    // Longer than a block of the reader's, so that a read meets a buffer that
    // grew, and moved, under it.
    const std::string text = "int x;\n" + std::string(200'000, 'a') + " b\n";
    Tokenizer inMemory;
    inMemory.attachView(text);
    const Snapshots expected = rendered(scanByNext(inMemory, text).tokens);
    for (const State mask : masks) {
        SCOPED_TRACE("exceptions " + std::to_string(static_cast<int>(mask)));
        auto stream = std::make_unique<std::istringstream>(text);
        stream->exceptions(mask);
        const std::istream& caller = *stream;
        Tokenizer tokenizer;
        ASSERT_TRUE(tokenizer.attach(std::move(stream)));
        Scan scan;
        EXPECT_NO_THROW(scan = scanByNext(tokenizer, text));
        EXPECT_EQ(rendered(scan.tokens), expected);
        EXPECT_EQ(scan.error, "");
        EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::None);
        EXPECT_TRUE(caller.eof());
        EXPECT_EQ(caller.exceptions(), mask);
    }

    struct Case {
        Failure failure;
        const char* error;
    };
    const Case failures[] = {
        {Failure::Ends, ""},
        {Failure::Throws, "disk on fire"},
        {Failure::TurnsBad, "the stream went bad while it was read"},
    };
    for (const State mask : masks) {
        for (const Case& c : failures) {
            SCOPED_TRACE("exceptions " + std::to_string(static_cast<int>(mask)) + ", expecting '" + c.error + "'");
            std::unique_ptr<std::istream> stream = streamOf<FailingAfterFirstBlock>(c.failure);
            stream->exceptions(mask);
            const std::istream& caller = *stream;
            Tokenizer tokenizer;
            ASSERT_TRUE(tokenizer.attach(std::move(stream)));
            Scan scan;
            EXPECT_NO_THROW(scan = scanByNext(tokenizer, "abc def "));
            EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:4 word abc", "1:5-1:8 word def"}));
            EXPECT_EQ(scan.error, c.error);
            EXPECT_EQ(tokenizer.stopReason(), *c.error ? karvelo::StopReason::ReadFailed : karvelo::StopReason::None);
            EXPECT_EQ(caller.bad(), *c.error != '\0');
            EXPECT_EQ(caller.exceptions(), mask);
        }
    }
}

TEST(TokenizerErrors, UnopenableFileGivesTheSystemsReason) {
    TempDir dir;
    struct Case {
        std::string name;
        const char* reason;
    };
    const Case cases[] = {
        {(dir.path() / "missing.c").string(), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tokenizer tokenizer;
        EXPECT_FALSE(tokenizer.attach(c.name, true));
        EXPECT_EQ(tokenizer.error(), c.reason);
        const Token end = tokenizer.next();
        EXPECT_EQ(end.kind, TokenKind::End);
        EXPECT_EQ(place(end.begin), "1:1@0");
        EXPECT_EQ(tokenizer.error(), c.reason) << "the scan keeps the reason";

        EXPECT_TRUE(tokenizer.attach("x", false));
        EXPECT_EQ(tokenizer.error(), "") << "attach clears the error";
        EXPECT_EQ(tokenizer.nextToken(), "x");

        try {
            Tokenizer constructed(c.name, true);
            ADD_FAILURE() << "constructed over " << c.name;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "can't open " + c.name);
        }
    }
}

// Reading the process's own memory from offset 0, which nothing maps, fails
// with EIO: a read error on a file that opened.
TEST(TokenizerErrors, ReadErrorOnAFileEndsTheTextWithTheSystemsReason) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach("/proc/self/mem", true)) << tokenizer.error();
    const Token end = tokenizer.next();
    EXPECT_EQ(end.kind, TokenKind::End) << render(seen(end));
    EXPECT_EQ(tokenizer.error(), "Input/output error");
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
}

// Why each source stopped, as a value and with the system's code where there
// is one; the text in error() is what it always was.
TEST(TokenizerErrors, StopReasonSaysWhyTheScanStopped) {
    using karvelo::StopReason;
    TempDir dir;
    const std::filesystem::path file = dir.writeText("ok.c", "abc def ");
    OpenDescriptor folder(dir.path());
    OpenDescriptor closed(file);
    const karvelo::Descriptor closedDescriptor = closed.get();
    closed.closeNow();
    struct Case {
        const char* name;
        std::function<bool(Tokenizer&)> attach;
        bool attaches;
        StopReason reason;
        std::string error;
        std::error_code code;
    };
    const std::error_code none;
    const Case cases[] = {
        {"a file read to its end", [&](Tokenizer& t) { return t.attach(file.string(), true); }, true, StopReason::None, "", none},
        {"a missing file", [&](Tokenizer& t) { return t.attach((dir.path() / "missing.c").string(), true); }, false,
         StopReason::CouldNotOpen, "No such file or directory", std::make_error_code(std::errc::no_such_file_or_directory)},
        {"a folder", [&](Tokenizer& t) { return t.attach(dir.path().string(), true); }, false, StopReason::CouldNotOpen,
         "Is a directory", std::make_error_code(std::errc::is_a_directory)},
        {"a token too long", [&](Tokenizer& t) { t.setMaxTokenSize(2); return t.attach(file.string(), true); }, true,
         StopReason::TokenTooLong, "token at 1:1 longer than 2 bytes", none},
        {"no stream", [](Tokenizer& t) { return t.attach(std::unique_ptr<std::istream>()); }, false,
         StopReason::CouldNotOpen, "no stream", none},
        {"a stream that did not open",
         [&](Tokenizer& t) { return t.attach(std::make_unique<std::ifstream>(dir.path() / "missing.c")); }, false,
         StopReason::CouldNotOpen, "the stream failed to open or to read", none},
        {"a bad stream",
         [](Tokenizer& t) {
             auto stream = std::make_unique<std::istringstream>("x");
             stream->setstate(std::ios::badbit);
             return t.attach(std::move(stream));
         },
         false, StopReason::CouldNotOpen, "the stream is bad", none},
        {"a stream at its end",
         [](Tokenizer& t) {
             auto stream = std::make_unique<std::istringstream>("");
             stream->get();
             stream->clear(std::ios::eofbit);
             return t.attach(std::move(stream));
         },
         false, StopReason::CouldNotOpen, "the stream is at its end already", none},
        {"a stream that throws", [](Tokenizer& t) { return t.attach(streamOf<FailingAfterFirstBlock>(Failure::Throws)); }, true,
         StopReason::ReadFailed, "disk on fire", none},
        {"a stream that turns bad", [](Tokenizer& t) { return t.attach(streamOf<FailingAfterFirstBlock>(Failure::TurnsBad)); }, true,
         StopReason::ReadFailed, "the stream went bad while it was read", none},
        {"a closed descriptor", [&](Tokenizer& t) { return t.attachDescriptor(closedDescriptor); }, false,
         StopReason::CouldNotOpen, std::strerror(EBADF), std::make_error_code(std::errc::bad_file_descriptor)},
#if !defined(_WIN32)
        {"a folder's descriptor", [&](Tokenizer& t) { return t.attachDescriptor(folder.get()); }, false,
         StopReason::CouldNotOpen, "Is a directory", std::make_error_code(std::errc::is_a_directory)},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tokenizer tokenizer;
        EXPECT_EQ(c.attach(tokenizer), c.attaches);
        while (tokenizer.next().kind != TokenKind::End) {
        }
        EXPECT_EQ(tokenizer.stopReason(), c.reason);
        EXPECT_EQ(tokenizer.error(), c.error);
        EXPECT_EQ(tokenizer.stopCode(), c.code) << tokenizer.stopCode().message();
        EXPECT_TRUE(tokenizer.attachView("x"));
        EXPECT_EQ(tokenizer.stopReason(), StopReason::None) << "attach starts afresh";
        EXPECT_EQ(tokenizer.stopCode(), none);
    }
}

#if !defined(_WIN32)
TEST(TokenizerErrors, ReadErrorOfADescriptorHasTheSystemsCode) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
    OpenDescriptor memory("/proc/self/mem");
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachDescriptor(memory.get())) << tokenizer.error();
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::ReadFailed);
    EXPECT_EQ(tokenizer.error(), "Input/output error");
    EXPECT_EQ(tokenizer.stopCode(), std::make_error_code(std::errc::io_error));
}
#endif

// A pipe whose writer is this test: the tokenizer asks before each read that
// would wait, and the action writes the rest, or throws.
class TestPipe {
public:
    TestPipe() {
#if defined(_WIN32)
        CreatePipe(&readEnd, &writeEnd, nullptr, 0);
#else
        int ends[2] = {-1, -1};
        if (pipe(ends) == 0) readEnd = ends[0], writeEnd = ends[1];
#endif
    }
    ~TestPipe() {
        closeWriter();
#if defined(_WIN32)
        CloseHandle(readEnd);
#else
        close(readEnd);
#endif
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    karvelo::Descriptor reader() const { return readEnd; }
    void write(std::string_view bytes) {
#if defined(_WIN32)
        DWORD written = 0;
        WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
#else
        EXPECT_EQ(::write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
#endif
    }
    void closeWriter() {
        if (writerClosed) return;
        writerClosed = true;
#if defined(_WIN32)
        CloseHandle(writeEnd);
#else
        close(writeEnd);
#endif
    }

private:
    karvelo::Descriptor readEnd{};
    karvelo::Descriptor writeEnd{};
    bool writerClosed = false;
};

TEST(TokenizerSource, DescriptorAsksBeforeAReadThatWouldWait) {
    TestPipe pipe;
    pipe.write("abc ");
    int asked = 0;
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachDescriptor(pipe.reader(), [&] {
        // Each time the pipe is empty: the first time, more text and the end.
        if (++asked == 1) {
            pipe.write("def\n");
            pipe.closeWriter();
        }
    }));
    std::vector<std::string> texts;
    for (const Token& token : tokenizer.tokens()) texts.push_back(token.str());
    EXPECT_EQ(texts, (std::vector<std::string>{"abc", "def", "\n"}));
    EXPECT_GE(asked, 1);
    EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::None);
}

TEST(TokenizerErrors, ActionBeforeAWaitThatThrowsStopsTheScan) {
    TestPipe pipe;
    pipe.write("abc de");
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachDescriptor(pipe.reader(), [] { throw std::runtime_error("output is gone"); }));
    std::vector<std::string> texts;
    for (const Token& token : tokenizer.tokens()) texts.push_back(token.str());
    EXPECT_EQ(texts, (std::vector<std::string>{"abc", "de"})) << "what was read before is kept";
    EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::ReadFailed);
    EXPECT_EQ(tokenizer.error(), "output is gone");
}

TEST(TokenizerErrors, AttachReportsWhetherSourceIsUsable) {
    TempDir dir;
    Tokenizer tokenizer;
    EXPECT_FALSE(tokenizer.attach(std::unique_ptr<std::istream>())) << "null is no source";
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_TRUE(tokenizer.attach(dir.write("empty.c", "").string(), true));
    EXPECT_TRUE(tokenizer.attach("", false));
    EXPECT_TRUE(tokenizer.attachView(""));
    EXPECT_TRUE(tokenizer.attachText(""));
    EXPECT_TRUE(tokenizer.attach(std::make_unique<karvelo::TrickleStream>("", 0)));
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.error(), "");
}

// ---- The token size limit ---------------------------------------------------

struct LimitedKind {
    const char* name;
    TokenKind kind;
    std::string (*make)(std::size_t bytes); // a token of this kind and size
};

std::string wordOf(std::size_t bytes) { return std::string(bytes, 'w'); }
std::string operatorRunOf(std::size_t bytes) { return std::string(bytes, '+'); }
// Filled in place: g++ 12 at -O3 takes `"x" + std::string(n, c)`, and
// string::replace, for an overlapping copy (-Wrestrict).
std::string enclosedIn(std::string_view open, std::size_t bytes, char body, std::string_view close) {
    std::string text(bytes, body);
    std::copy(open.begin(), open.end(), text.begin());
    std::copy(close.begin(), close.end(), text.end() - static_cast<std::ptrdiff_t>(close.size()));
    return text;
}
std::string literalOf(std::size_t bytes) { return enclosedIn("\"", bytes, 'l', "\""); }
std::string commentOf(std::size_t bytes) { return enclosedIn("/*", bytes, 'c', "*/"); }

const LimitedKind kLimitedKinds[] = {
    {"word", TokenKind::Word, wordOf},
    {"operator run", TokenKind::Operator, operatorRunOf},
    {"literal", TokenKind::Literal, literalOf},
    {"returned comment", TokenKind::Comment, commentOf},
};

// Small, and larger than the block a stream is read in.
constexpr std::size_t kLimits[] = {16, 70'000};

std::string onSecondLine(const std::string& token) { return "a\n  " + token + "\n"; }

TEST(TokenizerLimit, TokenOfExactlyTheLimitComesOut) {
    for (const std::size_t limit : kLimits) {
        for (const LimitedKind& kind : kLimitedKinds) {
            const std::string token = kind.make(limit);
            const std::string text = onSecondLine(token);
            for (const Source& source : kSources) {
                SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(limit) + " bytes from " + source.name);
                Tokenizer tokenizer;
                tokenizer.setReturnComments(true);
                tokenizer.setMaxTokenSize(limit);
                SourceKeeper keeper;
                ASSERT_TRUE(keeper.attach(tokenizer, source, text));
                const Scan scan = scanByNext(tokenizer, text);
                EXPECT_EQ(scan.error, "");
                ASSERT_EQ(scan.tokens.size(), 4u);
                EXPECT_EQ(scan.tokens[2].kind, kind.kind);
                EXPECT_EQ(scan.tokens[2].text, token);
                EXPECT_EQ(place(scan.tokens[2].begin), "2:3@4");
                EXPECT_EQ(render(scan.tokens[3]), "2:" + std::to_string(3 + limit) + "-3:1 newline \\n");
            }
        }
    }
}

TEST(TokenizerLimit, TokenOneByteLongerStopsTheScan) {
    for (const std::size_t limit : kLimits) {
        for (const LimitedKind& kind : kLimitedKinds) {
            const std::string text = onSecondLine(kind.make(limit + 1));
            for (const Source& source : kSources) {
                SCOPED_TRACE(std::string(kind.name) + " of " + std::to_string(limit + 1) + " bytes from " +
                             source.name);
                Tokenizer tokenizer;
                tokenizer.setReturnComments(true);
                tokenizer.setMaxTokenSize(limit);
                SourceKeeper keeper;
                ASSERT_TRUE(keeper.attach(tokenizer, source, text));
                const Scan scan = scanByNext(tokenizer, text);
                EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:2 word a", R"(1:2-2:1 newline \n)"}));
                EXPECT_EQ(scan.error, "token at 2:3 longer than " + std::to_string(limit) + " bytes");
                EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
                EXPECT_EQ(tokenizer.error(), scan.error) << "the error stays";
            }
        }
    }
}

TEST(TokenizerLimit, SkippedCommentsOfAnyLengthAreNotLimited) {
    const std::string long_ = std::string(1000, 'c');
    const std::string texts[] = {"a /*" + long_ + "*/ b", "a //" + long_ + "\nb"};
    for (const std::string& text : texts) {
        for (const Source& source : kSources) {
            SCOPED_TRACE(text.substr(0, 6) + " from " + source.name);
            Tokenizer tokenizer;
            tokenizer.setMaxTokenSize(16);
            SourceKeeper keeper;
            ASSERT_TRUE(keeper.attach(tokenizer, source, text));
            const Scan scan = scanByNext(tokenizer, text);
            ASSERT_EQ(scan.tokens.size(), 2u);
            EXPECT_EQ(scan.tokens[0].text, "a");
            EXPECT_EQ(scan.tokens[1].text, "b");
            EXPECT_EQ(scan.error, "");
        }
    }
}

// The stream would give 64 MiB of one word; the scan stops once the word has
// outgrown the limit, without holding all of it.
TEST(TokenizerLimit, LongTokenFromAStreamStopsTheScan) {
    Tokenizer tokenizer;
    tokenizer.setMaxTokenSize(kMiB);
    ASSERT_TRUE(tokenizer.attach(streamOf<RunBuf>("x ", 'w', static_cast<std::int64_t>(64 * kMiB), "")));
    EXPECT_EQ(tokenizer.nextToken(), "x");
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.error(), "token at 1:3 longer than 1048576 bytes");
}

// ---- Attaching --------------------------------------------------------------

// In-memory text is scanned where it lies: every token views the caller's
// own bytes, at its offset in them, the last line's too. Answers how many
// tokens there were.
std::size_t expectTokensViewTheText(Tokenizer& tokenizer, const char* bytes, std::string_view text) {
    std::size_t tokens = 0;
    std::size_t copies = 0;
    for (const Token& token : tokenizer.tokens()) {
        ++tokens;
        if (token.text.data() == bytes + token.begin.offset) continue;
        if (++copies <= 3) ADD_FAILURE() << render(seen(token)) << " is not the caller's bytes at its offset";
    }
    EXPECT_EQ(copies, 0u) << "tokens that do not view the text";
    EXPECT_EQ(tokens > 0, text.find_first_not_of(" \n") != std::string_view::npos);
    return tokens;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(TokenizerSource, ViewedTextIsScannedWhereItLies) {
    const std::string text = repeated("int x = f(y); // and a comment\n", 100) + "the last line, long enough to stay";
    Tokenizer tokenizer;
    tokenizer.setReturnComments(true);
    ASSERT_TRUE(tokenizer.attachView(text));
    // Each line is "int" "x" "=" "f" "(" "y" ")" ";", the comment and the
    // newline; the last is "the" "last" "line" "," "long" "enough" "to" "stay".
    EXPECT_EQ(expectTokensViewTheText(tokenizer, text.data(), text), 100 * 10 + 8);
}

// The last line is where the reader copies what it scans; shorter and longer
// than the sixteen bytes it keeps behind the in-place end, with and without a
// newline at the end, and a token that runs from before the in-place end into
// the copy. The views outlive the tokenizer, as views of one's own text do.
TEST(TokenizerSource, EveryTokenOfViewedTextViewsTheCallersBytes) {
    const std::string lines = repeated("int x = f(y);\n", 3);
    const std::string texts[] = {
        "",
        "a",
        "short;\n",
        "ab \"c\" d",
        lines,
        lines + "z",
        lines + "the last line, longer than sixteen bytes",
        lines + "the last line, longer than sixteen bytes\n",
        lines + "\"a literal that runs\nacross the last newlines\nto the end\"",
        lines + "/* a comment over\nthe last lines */ tail",
        "x\n" + std::string(15, 'y') + "\n" + std::string(17, 'z'),
    };
    for (const std::string& original : texts) {
        SCOPED_TRACE(testing::PrintToString(original));
        // A block of exactly the text's size, so that the sanitizers see a read past it.
        const auto bytes = std::make_unique<char[]>(original.size() + 1);
        std::ranges::copy(original, bytes.get());
        const std::string_view text(bytes.get(), original.size());
        std::vector<Token> kept;
        {
            Tokenizer tokenizer;
            tokenizer.setReturnComments(true);
            ASSERT_TRUE(tokenizer.attachView(text));
            for (const Token& token : tokenizer.tokens()) kept.push_back(token);
            Tokenizer again;
            again.setReturnComments(true);
            ASSERT_TRUE(again.attachView(text));
            expectTokensViewTheText(again, bytes.get(), text);
        }
        for (const Token& token : kept)
            EXPECT_EQ(token.text, original.substr(static_cast<std::size_t>(token.begin.offset), token.text.size()));
    }
}

// A taken-over text's tokens view the string the tokenizer holds: the same
// place for the last line as for the first.
TEST(TokenizerSource, EveryTokenOfTakenOverTextViewsThatText) {
    std::string text = repeated("alpha beta;\n", 4) + "gamma delta epsilon zeta";
    const std::string original = text;
    const char* bytes = text.data();
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachText(std::move(text)));
    EXPECT_EQ(expectTokensViewTheText(tokenizer, bytes, original), 4 * 4 + 4);
}

// Tokens of a file view the tokenizer's buffer, which the next scan reuses:
// str() and OwnedToken keep them.
TEST(TokenizerSource, KeptCopiesOfFileTokensOutliveTheTokenizer) {
    TempDir dir;
    const std::string text = repeated("word(1);\n", 20000);
    const std::string file = dir.writeText("kept.c", text).string();
    std::vector<karvelo::OwnedToken> owned;
    std::vector<std::string> strings;
    {
        Tokenizer tokenizer(file, true);
        for (const Token& token : tokenizer.tokens()) {
            owned.emplace_back(token);
            strings.push_back(token.str());
        }
    }
    ASSERT_EQ(owned.size(), 20000u * 6);
    for (std::size_t i = 0; i < owned.size(); ++i) {
        const karvelo::OwnedToken& token = owned[i];
        ASSERT_EQ(token.text, text.substr(static_cast<std::size_t>(token.begin.offset), token.text.size())) << i;
        ASSERT_EQ(strings[i], token.text) << i;
        ASSERT_EQ(token.end.offset - token.begin.offset, static_cast<std::int64_t>(token.text.size())) << i;
    }
    EXPECT_EQ(owned[5].kind, TokenKind::Newline);
    EXPECT_EQ(place(owned[6].begin), "2:1@9");
}

TEST(TokenizerSource, TextOfAMebibyteIsTakenOverWhole) {
    // 262136 lines of "abc", then a line of 32 bytes: 1 MiB.
    const std::string text = repeated("abc\n", kMiB / 4 - 8) + std::string(32, 'z');
    ASSERT_EQ(text.size(), kMiB);
    std::string taken = text;
    const char* bytes = taken.data();
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachText(std::move(taken)));
    EXPECT_EQ(expectTokensViewTheText(tokenizer, bytes, text), 2 * (kMiB / 4 - 8) + 1);
    EXPECT_EQ(place(tokenizer.next().begin), "262137:33@1048576");
    EXPECT_EQ(tokenizer.getLineCount(), 262136);
}

TEST(TokenizerSource, CopyOfTextEndsAtFirstNul) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach("ab\0cd"s, false));
    const Scan scan = scanByNext(tokenizer, "ab");
    EXPECT_EQ(rendered(scan.tokens), Snapshots{"1:1-1:3 word ab"});
    EXPECT_EQ(place(scan.end.begin), "1:3@2");
}

TEST(TokenizerSource, ConstructingWithoutNameLeavesNoSource) {
    Tokenizer named("", true);
    Tokenizer unnamed;
    for (Tokenizer* tokenizer : {&named, &unnamed}) {
        const Scan scan = scanByNext(*tokenizer, "");
        EXPECT_TRUE(scan.tokens.empty());
        EXPECT_EQ(place(scan.end.begin), "1:1@0");
        EXPECT_EQ(scan.lines, 0);
        EXPECT_EQ(scan.error, "");
    }
}

TEST(TokenizerSource, AttachStartsAfreshAndKeepsSettings) {
    Tokenizer tokenizer;
    tokenizer.setMode(Tokenizer::kAngleMode);
    tokenizer.setReturnComments(true);
    tokenizer.setMaxTokenSize(20);
    const std::string first = "{ a<b\n\"unterminated {";
    ASSERT_TRUE(tokenizer.attachText(first));
    Scan scan = scanByNext(tokenizer, first);
    EXPECT_EQ(rendered(scan.tokens),
              (Snapshots{"1:1-1:2 special {", "1:3-1:4 word a", "1:4-1:5 special <", "1:5-1:6 word b",
                         R"(1:6-2:1 newline \n)", R"(2:1-2:16 literal "unterminated { (incomplete))"}));
    ASSERT_EQ(scan.braces, 1);
    ASSERT_EQ(scan.lines, 1);

    const std::string tooLong = "   " + std::string(21, 'w');
    ASSERT_TRUE(tokenizer.attachView(tooLong));
    scan = scanByNext(tokenizer, tooLong);
    ASSERT_EQ(scan.error, "token at 1:4 longer than 20 bytes");

    const std::string second = "\nx<y/*c*/";
    ASSERT_TRUE(tokenizer.attach(second, false));
    EXPECT_EQ(tokenizer.error(), "");
    scan = scanByNext(tokenizer, second);
    EXPECT_EQ(rendered(scan.tokens),
              (Snapshots{"2:1-2:2 word x", "2:2-2:3 special <", "2:3-2:4 word y", "2:4-2:9 comment /*c*/"}))
        << "angle mode and comments stay; a new source counts from its own start";
    EXPECT_EQ(scan.lines, 1);
    EXPECT_EQ(scan.braces, 0);
    EXPECT_EQ(scan.error, "");

    ASSERT_TRUE(tokenizer.attachView(tooLong));
    EXPECT_EQ(scanByNext(tokenizer, tooLong).error, "token at 1:4 longer than 20 bytes") << "the limit stays";
}

// A caller who edits its text in place and attaches it again gives the same
// addresses other bytes: nothing learnt of the old bytes may stay.
TEST(TokenizerSource, TextEditedInPlaceIsReadAfresh) {
    std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n";
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachView(text));
    ASSERT_EQ(tokenizer.next().text, "alpha");
    ASSERT_EQ(tokenizer.next().text, "beta");
    text.replace(0, 16, "a+b c(d) e f g h");
    ASSERT_TRUE(tokenizer.attachView(text));
    std::vector<std::string> words;
    for (Token token = tokenizer.next(); token.kind != TokenKind::End; token = tokenizer.next())
        words.emplace_back(token.text);
    EXPECT_EQ(words, (std::vector<std::string>{"a", "+", "b", "c", "(", "d", ")", "e", "f", "g", "h", "delta",
                                               "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu", "\n"}));
}

// Settings changed between tokens hold from the next token on, among words
// whose ends the scanner has already looked at.
TEST(TokenizerSource, SettingsChangedMidTextHoldForTheNextWord) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n";
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachView(text));
    ASSERT_EQ(tokenizer.next().text, "alpha");
    tokenizer.setMaxTokenSize(4);
    EXPECT_EQ(tokenizer.next().text, "beta");
    EXPECT_EQ(tokenizer.next().text, "");
    EXPECT_EQ(tokenizer.error(), "token at 1:12 longer than 4 bytes");

    tokenizer.setMaxTokenSize(0);
    ASSERT_TRUE(tokenizer.attachView(text));
    ASSERT_EQ(tokenizer.next().text, "alpha");
    tokenizer.setSpecialChars("t\n");
    EXPECT_EQ(tokenizer.next().text, "be");
    EXPECT_EQ(tokenizer.next().text, "t");
    EXPECT_EQ(tokenizer.next().text, "a");
}

TEST(TokenizerSource, AttachMidTokenDropsPendingBytes) {
    // "+" is decided by looking at the '/' after it; the new source must not
    // see that '/'.
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach("+/*c*/", false));
    ASSERT_EQ(tokenizer.nextToken(), "+");
    ASSERT_TRUE(tokenizer.attach("ab", false));
    const Scan scan = scanByNext(tokenizer, "ab");
    EXPECT_EQ(rendered(scan.tokens), Snapshots{"1:1-1:3 word ab"});
}

// ---- Where in-place text meets its copied tail ------------------------------

struct BoundaryCase {
    const char* name;
    std::string before; // the line that ends at the boundary's newline
    std::string after;  // the line after it
    Snapshots tokens;   // of "p q", the two lines and a last newline
    Configure configure = defaults;
};

const BoundaryCase kBoundaryCases[] = {
    {"LiteralAcross", "s = \"abc", "def\";",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word s", "2:3-2:4 operator =",
      R"(2:5-3:5 literal "abc\ndef")", "3:5-3:6 special ;", R"(3:6-4:1 newline \n)"}},
    {"LongLiteralAcross", "t = \"0123456789abcdefghij", "klmnopqrstuvwxyz0123\";",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word t", "2:3-2:4 operator =",
      R"(2:5-3:22 literal "0123456789abcdefghij\nklmnopqrstuvwxyz0123")", "3:22-3:23 special ;",
      R"(3:23-4:1 newline \n)"}},
    {"EscapedNewlineInLiteral", "\"ab\\", "cd\"",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:4 literal "ab\\\ncd")",
      R"(3:4-4:1 newline \n)"}},
    {"QuoteRightBefore", "x \"", "y\"",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word x", R"(2:3-3:3 literal "\ny")",
      R"(3:3-4:1 newline \n)"}},
    {"BlockCommentAcross", "a /* x", "y */ b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", R"(2:3-3:5 comment /* x\ny */)",
      "3:6-3:7 word b", R"(3:7-4:1 newline \n)"},
     comments},
    {"SkippedBlockCommentAcross", "a /* x", "y */ b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", "3:6-3:7 word b",
      R"(3:7-4:1 newline \n)"}},
    {"StarBeforeSlashAfterInComment", "/* x *", "/ y */ z",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:7 comment /* x *\n/ y */)",
      "3:8-3:9 word z", R"(3:9-4:1 newline \n)"},
     comments},
    {"LineCommentContinuedAcross", "// a\\", "b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:2 comment // a\\\nb)",
      R"(3:2-4:1 newline \n)"},
     comments},
    {"WordRightBefore", "abc", "def",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:4 word abc", R"(2:4-3:1 newline \n)",
      "3:1-3:4 word def", R"(3:4-4:1 newline \n)"}},
    {"WordsAroundBlankNewline", "abc", "def",
     {"1:1-1:2 word p", "1:3-1:4 word q", "2:1-2:4 word abc", "3:1-3:4 word def"}, commaOnly},
    {"SlashBeforeStarAfter", "a /", "* b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", "2:3-2:4 operator /",
      R"(2:4-3:1 newline \n)", "3:1-3:2 operator *", "3:3-3:4 word b", R"(3:4-4:1 newline \n)"}},
    {"OperatorRunEndingInSlashBefore", "a +/", "/ b",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", "2:1-2:2 word a", "2:3-2:5 operator +/",
      R"(2:5-3:1 newline \n)", "3:1-3:2 operator /", "3:3-3:4 word b", R"(3:4-4:1 newline \n)"}},
    {"EmptyLineBefore", "", "word",
     {"1:1-1:2 word p", "1:3-1:4 word q", R"(1:4-2:1 newline \n)", R"(2:1-3:1 newline \n)", "3:1-3:5 word word",
      R"(3:5-4:1 newline \n)"}},
};

// Blanks of every length after the last newline move the in-place end from
// the newline before the two lines, to the one between them, to the last.
TEST(TokenizerSource, TokensAcrossTheInPlaceEndComeOutWhole) {
    const Source file{"File", Via::File};
    const Source inMemory[] = {{"View", Via::View}, {"Text", Via::Text}};
    for (const BoundaryCase& c : kBoundaryCases) {
        for (std::size_t blanks = 0; blanks <= 24; ++blanks) {
            const std::string text = "p q\n" + c.before + "\n" + c.after + "\n" + std::string(blanks, ' ');
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(blanks) + " blanks after");
            Tokenizer fromFile;
            c.configure(fromFile);
            SourceKeeper fileKeeper;
            ASSERT_TRUE(fileKeeper.attach(fromFile, file, text));
            const Scan expected = scanByNext(fromFile, text);
            EXPECT_EQ(rendered(expected.tokens), c.tokens);
            for (const Source& source : inMemory) {
                SCOPED_TRACE(source.name);
                Tokenizer tokenizer;
                c.configure(tokenizer);
                SourceKeeper keeper;
                ASSERT_TRUE(keeper.attach(tokenizer, source, text));
                const Scan scan = scanByNext(tokenizer, text);
                EXPECT_EQ(rendered(scan.tokens), rendered(expected.tokens));
                EXPECT_EQ(place(scan.end.begin), place(endOf(text)));
                EXPECT_EQ(scan.lines, expected.lines);
            }
        }
    }
}

// ---- Kinds, names, the range ------------------------------------------------

TEST(TokenizerKinds, EachKindHasItsName) {
    const std::pair<TokenKind, std::string_view> names[] = {
        {TokenKind::End, "end"},         {TokenKind::Word, "word"},       {TokenKind::Operator, "operator"},
        {TokenKind::Special, "special"}, {TokenKind::Newline, "newline"}, {TokenKind::Literal, "literal"},
        {TokenKind::Comment, "comment"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(karvelo::name(kind), name);
}

static_assert(std::ranges::input_range<karvelo::TokenRange>);

TEST(TokenizerKinds, RangeOverEmptyTextRunsZeroTimes) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachView(""));
    int runs = 0;
    for (const Token& token : tokenizer.tokens()) {
        ADD_FAILURE() << render(seen(token));
        ++runs;
    }
    EXPECT_EQ(runs, 0);
}

TEST(TokenizerKinds, KindOfTellsKindFromTextAndSettings) {
    struct Case {
        std::string text;
        Configure configure;
        TokenKind kind;
    };
    const Case cases[] = {
        {"abc_1", defaults, TokenKind::Word},        {"42", defaults, TokenKind::Word},
        {"->", defaults, TokenKind::Operator},       {"<", defaults, TokenKind::Operator},
        {"<", angle, TokenKind::Special},            {";", defaults, TokenKind::Special},
        {"\n", defaults, TokenKind::Newline},        {"\n", commaOnly, TokenKind::Operator},
        {",", commaOnly, TokenKind::Special},        {"\"a b\"", defaults, TokenKind::Literal},
        {"'q'", defaults, TokenKind::Literal},       {"'", noSingleQuotes, TokenKind::Special},
        {"/* x */", defaults, TokenKind::Comment},   {"// x", defaults, TokenKind::Comment},
        {"/", defaults, TokenKind::Operator},        {"", defaults, TokenKind::End},
        {"\xFF", defaults, TokenKind::Operator},     {"\xFF", commaAndFF, TokenKind::Special},
        // The one text two kinds share: an unterminated literal of only its
        // delimiter, when that delimiter is special.
        {"'", singleQuoteSpecial, TokenKind::Special},
    };
    for (const Case& c : cases) {
        Tokenizer tokenizer;
        c.configure(tokenizer);
        EXPECT_EQ(tokenizer.kindOf(c.text), c.kind) << testing::PrintToString(c.text);
    }
}

// ---- Setters ----------------------------------------------------------------

Snapshots scanText(Tokenizer& tokenizer, const std::string& text) {
    EXPECT_TRUE(tokenizer.attachText(text));
    return rendered(scanByNext(tokenizer, text).tokens);
}

TEST(TokenizerSettings, SingleQuoteTurnedOffIsStillSpecial) {
    Tokenizer tokenizer;
    tokenizer.setSpecialChars(",");
    tokenizer.setSingleQuotes(false);
    tokenizer.setSingleQuotes(false);
    EXPECT_EQ(scanText(tokenizer, "a'b,c"),
              (Snapshots{"1:1-1:2 word a", "1:2-1:3 special '", "1:3-1:4 word b", "1:4-1:5 special ,",
                         "1:5-1:6 word c"}));
}

TEST(TokenizerSettings, ModeResetsCallerSet) {
    Tokenizer tokenizer;
    tokenizer.setSpecialChars(",");
    tokenizer.setMode(Tokenizer::kCallerSetMode);
    EXPECT_EQ(scanText(tokenizer, "a+,b;c"),
              (Snapshots{"1:1-1:2 word a", "1:2-1:4 operator +,", "1:4-1:5 word b", "1:5-1:6 special ;",
                         "1:6-1:7 word c"}))
        << "setMode installs the default set";
}

TEST(TokenizerSettings, ManyCallsOfSetSingleQuotesKeepTheSpecialSet) {
    Tokenizer tokenizer;
    tokenizer.setSpecialChars(",");
    for (int i = 0; i < 100'000; ++i) tokenizer.setSingleQuotes(true);
    EXPECT_EQ(scanText(tokenizer, "a,b'c;d 'e'"),
              (Snapshots{"1:1-1:2 word a", "1:2-1:3 special ,", "1:3-1:4 word b", "1:4-1:5 special '",
                         "1:5-1:6 word c", "1:6-1:7 operator ;", "1:7-1:8 word d", "1:9-1:10 special '",
                         "1:10-1:11 word e", "1:11-1:12 special '"}));
}

// ---- Settings as data -------------------------------------------------------

struct SettingsCase {
    const char* name;
    Configure configure;
    karvelo::Settings expected;
};

using Mode = karvelo::Settings::Mode;

// What the setters leave, as they happen to be called one after another.
const SettingsCase kSettingsCases[] = {
    {"Fresh", defaults, {}},
    {"Angle", angle, {Mode::Angle, "", true, false}},
    {"Comments", comments, {Mode::Default, "", true, true}},
    {"CallerSet", commaOnly, {Mode::CallerSet, ",", true, false}},
    {"SingleQuotesOffAddTheQuoteToTheDefaultSet", noSingleQuotes, {Mode::CallerSet, "()[]{};.\n'", false, false}},
    {"SingleQuotesOnInAngleMode",
     [](Tokenizer& t) { angle(t), t.setSingleQuotes(true); },
     {Mode::CallerSet, "<>!()[]{};.\n'", true, false}},
    {"SingleQuotesTwiceAddTheQuoteOnce",
     [](Tokenizer& t) { commaOnly(t), t.setSingleQuotes(false), t.setSingleQuotes(true); },
     {Mode::CallerSet, ",'", true, false}},
    {"ModeAfterSingleQuotesDropsTheQuote",
     [](Tokenizer& t) { t.setSingleQuotes(false), t.setMode(Tokenizer::kDefaultMode); },
     {Mode::Default, "", false, false}},
    {"UnknownModeIsTheDefault", [](Tokenizer& t) { t.setMode(7); }, {}},
};

TEST(TokenizerSettings, SettersLeaveSettingsThatSayWhatTheyDid) {
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.name);
        Tokenizer tokenizer;
        c.configure(tokenizer);
        EXPECT_EQ(tokenizer.settings(), c.expected);
        // The same settings given whole scan alike.
        Tokenizer given;
        given.setSettings(c.expected);
        const std::string text = "a<'b'>!{c;} // d\n'e";
        EXPECT_EQ(scanText(given, text), scanText(tokenizer, text));
    }
}

// ---- Large inputs, block sizes, byte classes --------------------------------

std::string enclosed(std::string_view open, std::string_view body, std::string_view close) {
    std::string text;
    text.reserve(open.size() + body.size() + close.size());
    text.append(open).append(body).append(close);
    return text;
}

struct FileCase {
    const char* name;
    std::string content;
    Configure configure;
    std::size_t tokens;
    std::size_t longestToken;
    std::int64_t lines;
    std::int64_t braces;
};

// A file with CR LF line ends, as Windows writes text. Windows reads files in
// text mode, so there it gives the tokens, positions and counts of its LF form,
// from the file and from its text read into memory alike; POSIX systems read
// the bytes as they are, where a CR is a blank.
TEST(TokenizerFile, CrLfFileReadsAsItsLfFormOnWindows) {
    // A Ctrl-Z (0x1A), where the C runtime's text mode would end the text; and
    // a CR LF at every place of a 64 KiB block's end.
    const std::string crlf = "int a; \x1A // one\r\n\"x\r\ny\" {\r\n}\r\n" + repeated("ab\r\n", 100000) + "\r";
    const std::string lf = "int a; \x1A // one\n\"x\ny\" {\n}\n" + repeated("ab\n", 100000) + "\r";
#if defined(_WIN32)
    const std::string& asRead = lf;
#else
    const std::string& asRead = crlf;
#endif
    TempDir dir;
    const std::filesystem::path file = dir.write("crlf.c", crlf);
    const std::string inMemory = createMirrowen()->generateInput(file.string());
    ASSERT_EQ(inMemory, asRead);

    Tokenizer fromFile(file.string(), true);
    Tokenizer fromMemory;
    fromMemory.attachView(inMemory);
    Tokenizer expected;
    expected.attachView(asRead);
    const Scan want = scanByNext(expected, asRead);
    for (Tokenizer* tokenizer : {&fromFile, &fromMemory}) {
        const Scan got = scanByNext(*tokenizer, asRead);
        EXPECT_EQ(rendered(got.tokens), rendered(want.tokens));
        EXPECT_EQ(place(got.end.begin), place(endOf(asRead)));
        EXPECT_EQ(got.lines, 100004);
        EXPECT_EQ(got.braces, 0);
    }
}

// Large and odd files come back whole: nothing cut, nothing merged.
TEST(TokenizerFile, LargeAndOddFiles) {
    const auto mebi = static_cast<std::int64_t>(kMiB);
    const FileCase cases[] = {
        {"a 3 MiB line", repeated("ab ", kMiB), defaults, kMiB, 2, 0, 0},
        {"a 4 MiB word", std::string(4 * kMiB, 'w'), defaults, 1, 4 * kMiB, 0, 0},
        {"a 4 MiB literal", enclosed("\"", repeated("x\\\"\n", kMiB), "\""), defaults, 1, 4 * kMiB + 2, mebi, 0},
        {"a 4 MiB comment", enclosed("/*", std::string(4 * kMiB, '{'), "*/"), comments, 1, 4 * kMiB + 4, 0, 0},
        {"a million opening braces", std::string(kMiB, '{'), defaults, kMiB, 1, 0, mebi},
        {"a million closing braces", std::string(kMiB, '}'), defaults, kMiB, 1, 0, -mebi},
        {"a MiB of NUL bytes", std::string(kMiB, '\0'), defaults, 1, kMiB, 0, 0},
        {"a MiB of 0xFF bytes", std::string(kMiB, '\xFF'), defaults, 1, kMiB, 0, 0},
    };
    TempDir dir;
    for (const FileCase& c : cases) {
        Tokenizer tokenizer(dir.write("large.c", c.content).string(), true);
        c.configure(tokenizer);
        std::size_t tokens = 0;
        std::size_t longest = 0;
        std::size_t bytes = 0;
        for (const Token& token : tokenizer.tokens()) {
            ++tokens;
            longest = std::max(longest, token.text.size());
            bytes += token.text.size();
            if (tokens > c.content.size()) break;
        }
        EXPECT_EQ(tokens, c.tokens) << c.name;
        EXPECT_EQ(longest, c.longestToken) << c.name;
        EXPECT_EQ(tokenizer.getLineCount(), c.lines) << c.name;
        EXPECT_EQ(tokenizer.getBraceDepth(), c.braces) << c.name;
        EXPECT_EQ(tokenizer.error(), "") << c.name;
        if (c.tokens == 1) {
            EXPECT_EQ(bytes, c.content.size()) << c.name;
        }
    }
}

// Tokens that straddle the blocks of the word skip keep their text and places.
TEST(TokenizerText, WordsOfEveryLengthAroundBlockSizes) {
    std::string text;
    Snapshots expected;
    for (std::size_t length = 1; length <= 40; ++length) {
        const std::string word(length, static_cast<char>('a' + length % 26));
        const std::string after = length % 2 ? "operator +" : "special (";
        const auto column = static_cast<std::size_t>(text.size() + 1);
        expected.push_back("1:" + std::to_string(column) + "-1:" + std::to_string(column + length) + " word " + word);
        expected.push_back("1:" + std::to_string(column + length) + "-1:" + std::to_string(column + length + 1) + " " +
                           after);
        text += word + after.back();
    }
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        Tokenizer tokenizer;
        SourceKeeper keeper;
        ASSERT_TRUE(keeper.attach(tokenizer, source, text));
        EXPECT_EQ(rendered(scanByNext(tokenizer, text).tokens), expected);
    }
}

// The block loops of byte_scan.h against their byte-by-byte twins, which
// must agree everywhere: runs of every length up to three blocks of sixteen,
// each ended by every byte value, from every alignment. Each text is built
// once per run and only its ending byte changes.

// The run skips, each against its byte-by-byte twin: runs of every length up
// to three blocks, at every alignment, each ended by every byte value.
struct RunSkip {
    const char* name;
    std::string runBytes;
    const char* (*blockwise)(const char*);
    const char* (*bytewise)(const char*);
};

TEST(ByteScan, RunSkipsStopWhereBytewiseSkipsStop) {
    const RunSkip skips[] = {
        {"word", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", karvelo::detail::byte_scan::skipWordChars,
         karvelo::detail::byte_scan::bytewise::skipWordChars},
        {"blank", " \t\v\f\r", karvelo::detail::byte_scan::skipBlanks, karvelo::detail::byte_scan::bytewise::skipBlanks},
    };
    for (const RunSkip& skip : skips) {
        for (std::size_t align = 0; align < 16; ++align) {
            for (std::size_t length = 0; length <= 48; ++length) {
                std::string text(align, '-');
                for (std::size_t i = 0; i < length; ++i) text += skip.runBytes[(i * 7 + length) % skip.runBytes.size()];
                const std::size_t ending = text.size();
                text += "?" + skip.runBytes.substr(0, 2) + "-";
                text.append(16, '-'); // the readable slack a buffer keeps
                const char* start = text.data() + align;
                for (int byte = 0; byte < 256; ++byte) {
                    text[ending] = static_cast<char>(byte);
                    ASSERT_EQ(skip.blockwise(start) - start, skip.bytewise(start) - start)
                        << skip.name << ": align " << align << ", length " << length << ", byte " << byte;
                }
            }
        }
    }
}

// The word classification of a block, against its byte-by-byte twin: every
// byte value at every position of the block, among word characters and among
// bytes that are none.
TEST(ByteScan, WordStopsMarkWhatBytewiseMarks) {
    constexpr std::size_t kBlock = karvelo::detail::byte_scan::kStopBlock;
    for (const char background : {'w', '-'}) {
        std::string block(kBlock + 1, background);
        for (std::size_t at = 0; at < kBlock; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                block[at] = static_cast<char>(byte);
                ASSERT_EQ(karvelo::detail::byte_scan::wordStops(block.data()),
                          karvelo::detail::byte_scan::bytewise::wordStops(block.data()))
                    << "background '" << background << "', byte " << byte << " at " << at;
            }
            block[at] = background;
        }
    }
}

// The body skips of comments and literals, each against its byte-by-byte
// twin. Each gets the bytes that matter to it, the byte that opens its body
// (which stands before the text, as the scanner's window keeps it readable)
// and the text that closes a body.
struct BodySkip {
    std::string name;
    std::string alphabet; // the bytes that matter, and a plain one
    char opener;
    std::string closing;
    karvelo::detail::byte_scan::BodyRun (*blockwise)(const char* p, const char* limit);
    karvelo::detail::byte_scan::BodyRun (*bytewise)(const char* p, const char* limit);
    std::size_t blockBytes = 16; // what the block loop takes at a time
};

template <char delimiter> karvelo::detail::byte_scan::BodyRun literalBlockwise(const char* p, const char* limit) {
    return karvelo::detail::byte_scan::skipLiteralBody(p, limit, delimiter);
}
template <char delimiter> karvelo::detail::byte_scan::BodyRun literalBytewise(const char* p, const char* limit) {
    return karvelo::detail::byte_scan::bytewise::skipLiteralBody(p, limit, delimiter);
}

// The wide comment loop joins the table where the processor runs it.
std::vector<BodySkip> bodySkips() {
    std::vector<BodySkip> skips = {
        {"comment", "*/\\\nx", '/', "*/", karvelo::detail::byte_scan::skipCommentBody,
         karvelo::detail::byte_scan::bytewise::skipCommentBody},
        {"double-quoted literal", "\"\\\nx", '"', "\"", literalBlockwise<'"'>, literalBytewise<'"'>},
        {"single-quoted literal", "'\\\nx", '\'', "'", literalBlockwise<'\''>, literalBytewise<'\''>},
    };
#if defined(KARVELO_WIDE_BLOCKS)
    if (karvelo::detail::byte_scan::wide::usable())
        skips.push_back({"wide comment", "*/\\\nx", '/', "*/", karvelo::detail::byte_scan::wide::skipCommentBody,
                         karvelo::detail::byte_scan::bytewise::skipCommentBody, 32});
#endif
    return skips;
}

// Empty when both loops give the same run over `body` cut at `cut` bytes,
// else both runs. `body` stands in a window after the skip's opener, and the
// bytes past the cut, the rest of the body and then more of the bytes that
// matter, are ones neither loop may see.
std::string bodyRunsDiffer(const BodySkip& skip, const std::string& window, std::size_t cut) {
    const char* start = window.data() + 1;
    const char* limit = start + cut;
    const karvelo::detail::byte_scan::BodyRun block = skip.blockwise(start, limit);
    const karvelo::detail::byte_scan::BodyRun bytewise = skip.bytewise(start, limit);
    if (block.stop == bytewise.stop && block.newlines == bytewise.newlines && block.lastNewline == bytewise.lastNewline)
        return "";
    const auto describe = [start](const karvelo::detail::byte_scan::BodyRun& run) {
        return "stop at " + std::to_string(run.stop - start) + ", " + std::to_string(run.newlines) +
               " newlines, the last at " + (run.lastNewline ? std::to_string(run.lastNewline - start) : "none");
    };
    return skip.name + " \"" + window.substr(1) + "\" cut at " + std::to_string(cut) + ": blockwise " +
           describe(block) + "; bytewise " + describe(bytewise);
}

// The window a body stands in: the opener before it, and sixteen readable
// bytes and more past its end.
std::string windowFor(const BodySkip& skip, const std::string& body) {
    std::string window = skip.opener + body + '\n';
    for (int i = 0; i < 8; ++i) window += skip.alphabet;
    return window;
}

// Every text of up to six bytes from the alphabet, shifted through the first
// two blocks so that a pair (an escape, a star and its slash) falls across a
// block's end, and cut by a limit at each of its places.
TEST(ByteScan, BodySkipsStopAndCountWhereBytewiseSkipsDo) {
    for (const BodySkip& skip : bodySkips()) {
        for (std::size_t length = 0; length <= 6; ++length) {
            std::size_t patterns = 1;
            for (std::size_t i = 0; i < length; ++i) patterns *= skip.alphabet.size();
            for (std::size_t pattern = 0; pattern < patterns; ++pattern) {
                std::string body;
                for (std::size_t rest = pattern, i = 0; i < length; ++i, rest /= skip.alphabet.size())
                    body += skip.alphabet[rest % skip.alphabet.size()];
                for (std::size_t shift = 0; shift <= skip.blockBytes + 1; ++shift) {
                    const std::string window = windowFor(skip, std::string(shift, 'x') + body);
                    for (std::size_t cut = shift; cut <= shift + length; ++cut)
                        ASSERT_EQ(bodyRunsDiffer(skip, window, cut), "");
                }
            }
        }
    }
}

// Every byte value in a body of every length up to three blocks, with
// newlines among it, before the closing: the block compares must see no stop
// in a byte that is none.
TEST(ByteScan, BodySkipsPassEveryOtherByteWhereBytewiseSkipsDo) {
    for (const BodySkip& skip : bodySkips()) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t length = 0; length <= 3 * skip.blockBytes; ++length) {
                std::string text;
                for (std::size_t i = 0; i < length; ++i) text += i % 5 == 4 ? '\n' : static_cast<char>(byte);
                text += skip.closing + "xx";
                ASSERT_EQ(bodyRunsDiffer(skip, windowFor(skip, text), text.size()), "") << "byte " << byte;
            }
        }
    }
}

#if defined(KARVELO_WIDE_BLOCKS)
// The wide loops run where the processor has AVX2, unless KARVELO_NO_AVX2
// switches them off (ctest runs the scan tables once more that way).
TEST(ByteScan, WideLoopsRunWhereTheProcessorHasThemUnlessSwitchedOff) {
    const char* off = std::getenv("KARVELO_NO_AVX2");
    const bool switchedOff = off != nullptr && *off != '\0' && std::string_view(off) != "0";
    __builtin_cpu_init();
    const bool processorHasThem = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    EXPECT_EQ(karvelo::detail::byte_scan::wide::usable(), processorHasThem && !switchedOff)
        << "KARVELO_NO_AVX2=" << (off != nullptr ? off : "(unset)");
}
#endif

TEST(CharClass, AgreesWithStandardClassificationForEveryByte) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool ascii = byte < 0x80;
        EXPECT_EQ(karvelo::detail::char_class::isWhitespace(c), ascii && std::isspace(byte) != 0) << byte;
        EXPECT_EQ(karvelo::detail::char_class::isWordChar(c), ascii && (std::isalnum(byte) != 0 || byte == '_')) << byte;
    }
}

} // namespace
