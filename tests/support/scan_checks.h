#pragma once

// What the tokenizer's suites share: tokens seen as text, the checks every
// scan must pass, the setters a case names, and every source a text can
// come from.

#include "guarded_bytes.h"
#include "temp_dir.h"

#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace karvelo::checks {

using Snapshots = std::vector<std::string>;

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// ---- Seeing tokens ----------------------------------------------------------

// A token copied out of the tokenizer, whose own text lasts only until it
// next scans.
using Seen = OwnedToken;

inline Seen seen(const Token& token) { return Seen(token); }

// The text as the command writes it: a newline as \n, a tab as \t, a
// backslash as \\ and every other byte outside printable ASCII as \xHH.
std::string escaped(std::string_view text);

std::string lineColumn(const Position& at);

// "1:3-1:9 literal \"open (incomplete)": begin and end, kind, text, and
// whether a literal or comment was cut short.
std::string render(const Seen& token);
Snapshots rendered(const std::vector<Seen>& tokens);

// A place with its offset, for comparing places whole.
std::string place(const Position& at);

// Where a scan of all of `text` ends: one past its last byte.
Position endOf(std::string_view text);

// What holds for every token of any scan: it is the source's own bytes at
// its offsets, and it begins where the one before it ended or later.
void expectOwnBytes(const Token& token, std::string_view source, std::int64_t reached);

struct Scan {
    std::vector<Seen> tokens;
    Seen end; // the End token
    std::int64_t lines = 0;
    std::int64_t braces = 0;
    std::string error;
};

// The tokens of `source`, read with next(); every token is non-empty, so a
// scan that gives more tokens than the source has bytes does not end.
Scan scanByNext(Tokenizer& tokenizer, std::string_view source);
Scan scanByRange(Tokenizer& tokenizer, std::string_view source);

// The older calls see a token's text, where it begins and its kind.
struct Placed {
    std::string text;
    std::string at;
    TokenKind kind;
    friend bool operator==(const Placed&, const Placed&) = default;
};

void PrintTo(const Placed& token, std::ostream* os);
std::vector<Placed> placed(const std::vector<Seen>& tokens);

// Up to `most` tokens by nextToken(), then the empty one with where the scan
// ended.
std::vector<Placed> scanByNextToken(Tokenizer& tokenizer, std::size_t most);

std::string repeated(std::string_view piece, std::size_t times);

// ---- Settings ---------------------------------------------------------------

using Configure = void (*)(Tokenizer&);

void defaults(Tokenizer&);
void angle(Tokenizer& t);
void comments(Tokenizer& t);
void angleWithComments(Tokenizer& t);
void noSingleQuotes(Tokenizer& t);
void singleQuoteSpecial(Tokenizer& t);
void commaOnly(Tokenizer& t);
void commaAndFF(Tokenizer& t);
void nulSpecial(Tokenizer& t);
void letterSpecial(Tokenizer& t);
void slashSpecial(Tokenizer& t);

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
inline constexpr Source kSources[] = {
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
    explicit OpenDescriptor(const std::filesystem::path& file);
    ~OpenDescriptor() { closeNow(); }
    OpenDescriptor(const OpenDescriptor&) = delete;
    OpenDescriptor& operator=(const OpenDescriptor&) = delete;

    Descriptor get() const { return descriptor; }
    void closeNow();

private:
    Descriptor descriptor;
};

// Keeps what a source needs while it is read: the caller's bytes of a view,
// in a block of exactly their size so that the sanitizers see a read past
// them, and the folder of a file.
class SourceKeeper {
public:
    bool attach(Tokenizer& tokenizer, const Source& source, const std::string& text);

private:
    std::unique_ptr<char[]> bytes;
    std::unique_ptr<GuardedBytes> guarded;
    TempDir dir;
    std::unique_ptr<OpenDescriptor> descriptor;
};

// ---- Cheap long streams -----------------------------------------------------

// Serves `head`, then `count` bytes of `fill`, then `tail`; the long run is one
// 1 MiB block served over and over, so gigabytes cost only their scan.
class RunBuf : public std::streambuf {
public:
    RunBuf(std::string head, char fill, std::int64_t count, std::string tail)
        : head(std::move(head)), block(kMiB, fill), remaining(count), tail(std::move(tail)) {}

protected:
    int_type underflow() override;

private:
    // Serves a piece once; false when it is empty, which moves on too.
    bool serve(std::string& piece);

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
    int_type underflow() override;

private:
    char block[9] = "abc def ";
    Failure failure;
    std::istream* stream = nullptr;
    bool served = false;
};

} // namespace karvelo::checks
