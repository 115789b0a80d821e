#pragma once

#include <array>
#include <istream>
#include <streambuf>

namespace karvelo::python {

// Reads a file descriptor in blocks for the tokenizer and keeps the errno of
// a failed read, which Python needs for its OSError and a standard file
// stream would forget.
class FdStreambuf : public std::streambuf {
public:
    FdStreambuf(int fd, bool owned) : fd(fd), owned(owned) {}
    ~FdStreambuf() override;
    FdStreambuf(const FdStreambuf&) = delete;
    FdStreambuf& operator=(const FdStreambuf&) = delete;

    int readError() const { return error; }

protected:
    int_type underflow() override;

private:
    int fd;
    bool owned;
    int error = 0;
    std::array<char, 64 * 1024> block{};
};

class FdStream : public std::istream {
public:
    FdStream(int fd, bool owned) : std::istream(nullptr), buffer(fd, owned) { rdbuf(&buffer); }
    int readError() const { return buffer.readError(); }

private:
    FdStreambuf buffer;
};

} // namespace karvelo::python
