#pragma once

#include "line_ends.h"

#include <array>
#include <functional>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace karvelo::tokenize {

// Reads a file descriptor in blocks and keeps the reason a read failed,
// which a standard file stream forgets. Before it waits for bytes that are
// not there yet (a pipe, a terminal), it calls its idle action, so that what
// came of the bytes so far can be passed on first.
class FdStreambuf : public std::streambuf {
public:
    FdStreambuf(int fd, bool owned) : fd(fd), owned(owned) {}
    ~FdStreambuf() override;
    FdStreambuf(const FdStreambuf&) = delete;
    FdStreambuf& operator=(const FdStreambuf&) = delete;

    int readError() const { return error; } // errno of a failed read, or 0
    void onIdle(std::function<void()> action) { idle = std::move(action); }

protected:
    int_type underflow() override;

private:
    int fd;
    bool owned;
    int error = 0;
    std::function<void()> idle;
    std::array<char, 64 * 1024> block{};
    LineEndTranslator lineEnds; // used where text is read as Windows means it
};

class FdInputStream : public std::istream {
public:
    FdInputStream(int fd, bool owned) : std::istream(nullptr), buffer(fd, owned) { rdbuf(&buffer); }
    int readError() const { return buffer.readError(); }
    void onIdle(std::function<void()> action) { buffer.onIdle(std::move(action)); }

private:
    FdStreambuf buffer;
};

// Shown for the input "-" in output and messages.
inline const std::string kStandardInputName = "<stdin>";

std::string displayName(const std::string& input);

} // namespace karvelo::tokenize
