#pragma once

#include <cstddef>

namespace karvelo {

// Reads text as Windows means it, a block at a time: each CR LF becomes LF
// and every other byte stays, Ctrl-Z (0x1A) too, which the C runtime's text
// mode would take for the end. A CR last in a block waits for the next
// block's first byte, which says whether it began a CR LF.
//
//   std::size_t got = lineEnds.resume(into);
//   got += read(into + got, room - got);       // room of two bytes at least
//   got = lineEnds.translate(into, got, more);
class LineEndTranslator {
public:
    // Puts back a CR held from the last block; returns the bytes it put.
    std::size_t resume(char* into) {
        if (!heldCr) return 0;
        heldCr = false;
        into[0] = '\r';
        return 1;
    }

    // Turns CR LF into LF in the first `size` bytes of `block`, holding back
    // a last CR when `more` may follow; returns the bytes kept, 0 only when
    // the block was a held CR alone (then read again).
    std::size_t translate(char* block, std::size_t size, bool more) {
        if (more && size > 0 && block[size - 1] == '\r') {
            heldCr = true;
            --size;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (block[i] == '\r' && i + 1 < size && block[i + 1] == '\n') continue;
            block[kept++] = block[i];
        }
        return kept;
    }

private:
    bool heldCr = false;
};

} // namespace karvelo
