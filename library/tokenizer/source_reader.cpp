#include <karvelo/detail/source_reader.h>

#include "file_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace karvelo::detail {

namespace {

// Bytes from limit() on that the buffer keeps readable: the sentinel newline
// and what a sixteen-byte load there reaches.
constexpr std::size_t kSlack = 16;
// A read asks for at least this much room; the buffer grows past it only for
// a token that does not fit.
constexpr std::size_t kBlock = 64 * 1024;

const char* findLastNewline(std::string_view text) {
#if defined(__GLIBC__)
    return static_cast<const char*>(memrchr(text.data(), '\n', text.size()));
#else
    const std::size_t at = text.rfind('\n');
    return at == std::string_view::npos ? nullptr : text.data() + at;
#endif
}

} // namespace

SourceReader::SourceReader() { attachNothing(); }

SourceReader::~SourceReader() { std::free(buffer); }

void SourceReader::release() {
    input.reset();
    ownedText = std::string();
    inPlace = {};
    failure.clear();
    failureCode.clear();
    refusedSource = false;
    // A buffer that grew for a long token goes with its source.
    if (capacity > 2 * (1 + kBlock + kSlack)) {
        std::free(buffer);
        buffer = nullptr;
        capacity = 0;
    }
}

char* SourceReader::reserveBuffer(std::size_t bytes) {
    const std::size_t wanted = 1 + bytes + kSlack;
    if (wanted <= capacity) return buffer;
    void* grown = std::realloc(buffer, wanted);
    if (grown == nullptr) throw std::bad_alloc();
    buffer = static_cast<char*>(grown);
    capacity = wanted;
    return buffer;
}

// The window is `size` bytes from `first`, which stands at `offset` in the
// text; in the reader's buffer, the sentinel and the slack follow it. A copy
// of text the caller holds in memory names where its first byte lies there,
// so that tokens can view the caller's bytes rather than the copy.
void SourceReader::showWindow(const char* first, std::size_t size, std::int64_t offset, const char* callersFirst) {
    if (first == buffer + 1) {
        buffer[1 + size] = '\n';
        std::memset(buffer + 2 + size, 0, kSlack - 1);
    }
    windowBegin = first;
    windowLimit = first + size;
    shift = callersFirst == nullptr ? 0
                                    : reinterpret_cast<std::uintptr_t>(callersFirst) - reinterpret_cast<std::uintptr_t>(first);
    origin = reinterpret_cast<std::uintptr_t>(first) - static_cast<std::uintptr_t>(offset);
}

void SourceReader::attachNothing() { attachCopy({}); }

void SourceReader::attachFailed(std::string reason, std::error_code code) {
    attachNothing();
    failure = std::move(reason);
    failureCode = code;
    refusedSource = true;
}

void SourceReader::attachCopy(std::string_view text) {
    release();
    showCopy(text, false);
}

void SourceReader::attachInPlace(std::string_view text) {
    release();
    showInPlace(text);
}

void SourceReader::attachInPlace(std::string_view text, std::size_t from) {
    release();
    showInPlace(text, from);
}

void SourceReader::attachOwned(std::string text) {
    release();
    ownedText = std::move(text);
    showInPlace(ownedText);
}

void SourceReader::showCopy(std::string_view text, bool viewsText, std::int64_t offset, char before) {
    char* into = reserveBuffer(text.size());
    into[0] = before;
    if (!text.empty()) std::memcpy(into + 1, text.data(), text.size());
    showWindow(into + 1, text.size(), offset, viewsText ? text.data() : nullptr);
    done = true;
}

void SourceReader::showInPlace(std::string_view text, std::size_t from) {
    // The last newline that leaves sixteen bytes of the text behind it ends
    // the window in place; the bytes after it are copied at the refill.
    const char* lastNewline = text.size() > kSlack ? findLastNewline(text.substr(0, text.size() - kSlack + 1)) : nullptr;
    if (lastNewline == nullptr || lastNewline < text.data() + from) {
        showCopy(text.substr(from), true, static_cast<std::int64_t>(from), from > 0 ? text[from - 1] : '\0');
        return;
    }
    inPlace = text;
    showWindow(text.data() + from, static_cast<std::size_t>(lastNewline - (text.data() + from)),
               static_cast<std::int64_t>(from));
    done = false;
}

void SourceReader::attachInput(std::unique_ptr<BlockInput> source) {
    release();
    input = std::move(source);
    char* into = reserveBuffer(kBlock);
    into[0] = '\0';
    showWindow(into + 1, 0, 0);
    done = input == nullptr;
}

const std::string& SourceReader::error() const { return failure; }

const char* SourceReader::refill(const char* keep) {
    if (done) return keep;
    return input ? readMore(keep) : copyTail(keep);
}

// Text in memory: the rest of it, from `keep` on, goes into the buffer.
const char* SourceReader::copyTail(const char* keep) {
    const auto keepOffset = static_cast<std::size_t>(offsetOf(keep));
    const std::string_view rest = inPlace.substr(keepOffset);
    char* into = reserveBuffer(rest.size());
    into[0] = keepOffset > 0 ? inPlace[keepOffset - 1] : '\0';
    std::memcpy(into + 1, rest.data(), rest.size());
    showWindow(into + 1, rest.size(), static_cast<std::int64_t>(keepOffset), rest.data());
    done = true;
    return into + 1;
}

// The bytes the buffer holds after growing for `kept` bytes and a block: half
// as many again as now, but no more than a token of the keep limit needs.
std::size_t SourceReader::grownRoom(std::size_t kept) const {
    const std::size_t needed = kept + kBlock;
    const std::size_t held = capacity - 1 - kSlack;
    const std::size_t byHalf = std::max(needed, held + held / 2);
    // Written so that an unlimited keep limit does not overflow.
    if (keepLimit < byHalf - kBlock) return std::max(needed, keepLimit + kBlock);
    return byHalf;
}

// A stream or a file: what is kept moves to the front of the buffer, which
// grows by half when a block no longer fits behind it, so that a long token
// is moved a few times rather than once a block.
//
// The buffer grows before anything moves: when growing runs out of memory,
// the window and the scanner's place in it are as they were.
const char* SourceReader::readMore(const char* keep) {
    const auto kept = static_cast<std::size_t>(windowLimit - keep);
    const std::int64_t keepOffset = offsetOf(keep);
    const char before = keepOffset > 0 ? keep[-1] : '\0';
    const auto keepAt = static_cast<std::size_t>(keep - buffer);
    if (capacity - 1 - kSlack - kept < kBlock) reserveBuffer(grownRoom(kept));
    if (keepAt != 1) std::memmove(buffer + 1, buffer + keepAt, kept);
    buffer[0] = before;

    const std::size_t room = capacity - 1 - kSlack - kept;
    const std::size_t got = input->read(buffer + 1 + kept, room);
    // The source stays until the next attach: its owner may still ask it how
    // reading went.
    if (got == 0) {
        done = true;
        failure = input->error();
        failureCode = input->errorCode();
    }
    showWindow(buffer + 1, kept + got, keepOffset);
    return buffer + 1;
}

} // namespace karvelo::detail
