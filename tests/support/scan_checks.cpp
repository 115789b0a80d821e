#include "scan_checks.h"

#include "trickle_stream.h"

#include <algorithm>
#include <cstdio>
#include <ranges>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace std::string_literals;

namespace karvelo::checks {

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

std::string render(const Seen& token) {
    return lineColumn(token.begin) + "-" + lineColumn(token.end) + " " + std::string(karvelo::name(token.kind)) + " " +
           escaped(token.text) + (token.complete ? "" : " (incomplete)");
}

Snapshots rendered(const std::vector<Seen>& tokens) {
    Snapshots out;
    for (const Seen& token : tokens) out.push_back(render(token));
    return out;
}

std::string place(const Position& at) { return lineColumn(at) + "@" + std::to_string(at.offset); }

Position endOf(std::string_view text) {
    const std::size_t lastNewline = text.rfind('\n');
    const std::size_t lineStart = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
    const auto size = static_cast<std::int64_t>(text.size());
    return {size, 1 + std::ranges::count(text, '\n'), size - static_cast<std::int64_t>(lineStart) + 1};
}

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

namespace {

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

} // namespace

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

void PrintTo(const Placed& token, std::ostream* os) {
    *os << testing::PrintToString(token.text) << " at " << token.at << " " << karvelo::name(token.kind);
}

std::vector<Placed> placed(const std::vector<Seen>& tokens) {
    std::vector<Placed> out;
    for (const Seen& token : tokens) out.push_back({token.text, place(token.begin), token.kind});
    return out;
}

std::vector<Placed> scanByNextToken(Tokenizer& tokenizer, std::size_t most) {
    std::vector<Placed> out;
    for (std::string text = tokenizer.nextToken(); !text.empty() && out.size() <= most; text = tokenizer.nextToken())
        out.push_back({text, place(tokenizer.tokenPosition()), tokenizer.tokenKind()});
    out.push_back({"", place(tokenizer.tokenPosition()), tokenizer.tokenKind()});
    return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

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

OpenDescriptor::OpenDescriptor(const std::filesystem::path& file) {
#if defined(_WIN32)
    descriptor = CreateFileA(file.string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

void OpenDescriptor::closeNow() {
#if defined(_WIN32)
    if (descriptor != INVALID_HANDLE_VALUE) CloseHandle(descriptor);
    descriptor = INVALID_HANDLE_VALUE;
#else
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
#endif
}

bool SourceKeeper::attach(Tokenizer& tokenizer, const Source& source, const std::string& text) {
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

RunBuf::int_type RunBuf::underflow() {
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

bool RunBuf::serve(std::string& piece) {
    ++stage;
    if (piece.empty()) return false;
    setg(piece.data(), piece.data(), piece.data() + piece.size());
    return true;
}

FailingAfterFirstBlock::int_type FailingAfterFirstBlock::underflow() {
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

} // namespace karvelo::checks
