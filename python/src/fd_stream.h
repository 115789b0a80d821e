#pragma once

#include <array>
#include <istream>
#include <streambuf>

#include <sys/types.h>

namespace karvelo::python {

// Reads a file descriptor in blocks for the tokenizer and keeps the errno of
// a failed read, which Python needs for its OSError and a standard file
// stream would forget.
//
// A scan driven from Python holds the GIL, which is worth giving up only
// while a read waits: a block that is ready (in the page cache, or in a pipe)
// is read with the GIL held, and only a read that would wait for a disk, a
// writer or a terminal lets other Python threads run meanwhile.
class FdStreambuf : public std::streambuf {
public:
    FdStreambuf(int fd, bool owned);
    ~FdStreambuf() override;
    FdStreambuf(const FdStreambuf&) = delete;
    FdStreambuf& operator=(const FdStreambuf&) = delete;

    int readError() const { return error; }
    // Whether the calling thread holds the GIL while it scans; it does
    // unless told otherwise.
    void setHoldsGil(bool holds) { holdsGil = holds; }
    // Whether the descriptor is a regular file, and how many bytes it had
    // from where it stood when it was attached (0 for anything else).
    bool isRegularFile() const { return regular; }
    off_t bytesAhead() const { return ahead; }

protected:
    int_type underflow() override;

private:
    // A read of what is ready, or -1 with errno EAGAIN when the read would wait.
    ssize_t readReady();
    ssize_t readWaiting();
    ssize_t readBlock();

    int fd;
    bool owned;
    bool regular = false;
    bool holdsGil = true;
    [[maybe_unused]] bool canAskNotToWait = true; // the file system takes RWF_NOWAIT
    off_t ahead = 0;
    int error = 0;
    std::array<char, 64 * 1024> block{};
};

// Opens `path` for reading, refusing a folder here rather than at its first
// read. A FIFO keeps open() waiting for a writer: the caller lets the GIL go.
// The descriptor, or -1 with `error` set to the errno.
int openForReading(const char* path, int& error);

class FdStream : public std::istream {
public:
    FdStream(int fd, bool owned) : std::istream(nullptr), buffer(fd, owned) { rdbuf(&buffer); }
    FdStreambuf& descriptor() { return buffer; }
    const FdStreambuf& descriptor() const { return buffer; }
    int readError() const { return buffer.readError(); }

private:
    FdStreambuf buffer;
};

} // namespace karvelo::python
