#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace karvelo::detail {

class BlockInput;

// Owns a source and shows its text to the scanner through a window of bytes,
// [begin(), limit()), that moves on through the text at refill().
//
// The byte at limit() is always a newline: a sentinel of the reader's, or, in
// text scanned in place, the text's own newline where the next window begins.
// Every scan loop stops at a newline, so a loop needs no bound check of its
// own; only where it meets a newline does it ask whether that is the limit.
// Sixteen bytes can be loaded from anywhere up to limit(), and the byte
// before any byte of the window can be read, except before the text's first.
//
// Text in memory (a view, or a string taken over) is scanned in place up to
// its last newline at least sixteen bytes before its end; only the rest is
// copied, behind a sentinel, and textShift() leads from the copy back to the
// text's own bytes. A stream or a file is read into a buffer of the reader's,
// a block at a time.
class SourceReader {
public:
    SourceReader();
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Each attach drops the previous source; none of them reads yet.
    void attachNothing();
    void attachCopy(std::string_view text);
    void attachInPlace(std::string_view text);
    // The same, with the window beginning at `from`, which is at most the
    // text's size: the bytes before it are the text's, not read but for the
    // one just before `from`.
    void attachInPlace(std::string_view text, std::size_t from);
    void attachOwned(std::string text);
    void attachInput(std::unique_ptr<BlockInput> input);
    // Records why a source could not be attached; the text is then empty.
    void attachFailed(std::string reason, std::error_code code = {});

    const char* begin() const { return windowBegin; }
    const char* limit() const { return windowLimit; }
    // Where the text's first byte stands, when it is in the window.
    const char* textStart() const { return offsetOf(windowBegin) == 0 ? windowBegin : nullptr; }
    // The address offset 0 would have if the whole text were in the window.
    std::uintptr_t originAddress() const { return origin; }
    std::int64_t offsetOf(const char* p) const {
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p) - origin);
    }

    // What to add to the address of a window byte for the address of the same
    // byte in the text the caller attached in memory: 0 but for the copied
    // tail of such a text. Arithmetic modulo 2^N, as the addresses' distance
    // may be either way.
    std::uintptr_t textShift() const { return shift; }

    // Whether the newline at limit() is the text's own, which begins the next
    // window, rather than the reader's sentinel.
    bool limitInText() const { return !done && !input; }

    // Whether the text has no bytes beyond limit().
    bool finished() const { return done; }

    // Moves the window on past limit(), keeping the bytes from `keep` (and
    // the one before it) readable, and returns where the byte at `keep` is
    // now. When the source has nothing more, finished() turns true and the
    // window holds what it held; the bytes may still have moved.
    const char* refill(const char* keep);

    // The most bytes refill() will need to keep: the buffer grows no further
    // than this plus a block.
    void setKeepLimit(std::size_t bytes) { keepLimit = bytes; }

    // Empty, or why the source failed to read or could not be attached.
    const std::string& error() const;
    std::error_code errorCode() const { return failureCode; }
    // Whether error() is the reason the last attach was refused.
    bool refusedAtAttach() const { return !failure.empty() && refusedSource; }

private:
    // `viewsText`: the copy stands for text the caller keeps, which tokens view.
    // `offset`: where the copy's first byte stands in the text, after the
    // byte `before`.
    void showCopy(std::string_view text, bool viewsText, std::int64_t offset = 0, char before = '\0');
    void showInPlace(std::string_view text, std::size_t from = 0);
    const char* copyTail(const char* keep);
    const char* readMore(const char* keep);
    char* reserveBuffer(std::size_t bytes);
    std::size_t grownRoom(std::size_t kept) const;
    void showWindow(const char* first, std::size_t size, std::int64_t offset, const char* callersFirst = nullptr);
    void release();

    // Buffer layout: one byte of look-back, the window, then the slack.
    char* buffer = nullptr;
    std::size_t capacity = 0;

    std::string ownedText;
    std::string_view inPlace; // text in memory whose tail is still to be shown
    std::unique_ptr<BlockInput> input;
    std::string failure;
    std::error_code failureCode;
    bool refusedSource = false;

    const char* windowBegin = nullptr;
    const char* windowLimit = nullptr;
    std::uintptr_t origin = 0; // address the window would have for offset 0
    std::uintptr_t shift = 0;
    bool done = true;
    std::size_t keepLimit = static_cast<std::size_t>(-1);
};

} // namespace karvelo::detail
