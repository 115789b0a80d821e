/*
 * Feeds a stream from a descriptor, a block at a time. Where the platform reads in text mode, each
 * CRLF becomes a line feed, even when the two bytes arrive in different reads. A failed read is
 * kept in `error`, since the stream itself sees only an end.
 */
#include "input.h"

#include "platform.h"

#include <cerrno>

namespace karvelo::tokenize {

FdStreambuf::~FdStreambuf() {
    if (owned) platform::closeDescriptor(fd);
}

namespace {

// Compacts in place and returns the new size: the 4 bytes a, CR, LF, b become 3, while a CR
// without a LF after it stays.
std::size_t dropCrBeforeLf(char* bytes, std::size_t size) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') continue;
        bytes[kept++] = bytes[i];
    }
    return kept;
}

} // namespace

FdStreambuf::int_type FdStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        // Runs before a read that would wait, so that the owner can act first.
        if (idle && !platform::readyToRead(fd)) idle();
        std::size_t got = 0;
        if (heldCr) block[got++] = '\r';
        heldCr = false;
        long long n;
        do {
            n = platform::readSome(fd, block.data() + got, block.size() - got);
        } while (n < 0 && errno == EINTR);
        if (n < 0) error = errno;
        if (n > 0) got += static_cast<std::size_t>(n);
        if (got == 0) return traits_type::eof();
        // A CR last in the block waits for what the next read begins with.
        if (platform::kTextModeReads && n > 0 && block[got - 1] == '\r') {
            heldCr = true;
            // Only the CR was read, so there is no character to return yet.
            if (--got == 0) continue;
        }
        if (platform::kTextModeReads) got = dropCrBeforeLf(block.data(), got);
        setg(block.data(), block.data(), block.data() + got);
        return traits_type::to_int_type(*gptr());
    }
}

std::string displayName(const std::string& input) { return input == "-" ? kStandardInputName : input; }

} // namespace karvelo::tokenize
