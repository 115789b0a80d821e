#pragma once

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string>

namespace karvelo {

// Hands its text out a few bytes at a time, the way a pipe or a terminal
// does, so that tokens straddle every refill of a reader's buffer. The pieces
// are 1 to 7 bytes long, in a cycle that `seed` starts.
class TrickleBuf : public std::streambuf {
public:
    TrickleBuf(std::string text, std::size_t seed) : text(std::move(text)), pieceSize(seed % 7) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (offset == text.size()) return traits_type::eof();
        pieceSize = pieceSize % 7 + 1;
        const std::size_t size = std::min(pieceSize, text.size() - offset);
        char* piece = text.data() + offset;
        setg(piece, piece, piece + size);
        offset += size;
        return traits_type::to_int_type(*gptr());
    }

    // A short read, as from a pipe: what the current piece holds, at most.
    std::streamsize xsgetn(char* into, std::streamsize count) override {
        if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) return 0;
        const std::streamsize size = std::min<std::streamsize>(count, egptr() - gptr());
        std::copy(gptr(), gptr() + size, into);
        gbump(static_cast<int>(size));
        return size;
    }

private:
    std::string text;
    std::size_t offset = 0;
    std::size_t pieceSize;
};

class TrickleStream : public std::istream {
public:
    TrickleStream(std::string text, std::size_t seed) : std::istream(nullptr), buffer(std::move(text), seed) {
        rdbuf(&buffer);
    }

private:
    TrickleBuf buffer;
};

} // namespace karvelo
