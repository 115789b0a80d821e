#include "input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace karvelo::tokenize {

FdStreambuf::~FdStreambuf() {
    if (owned) close(fd);
}

// A regular file is always ready; a pipe or terminal only when it holds bytes
// or has ended.
bool FdStreambuf::readyToRead() const {
    pollfd request{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&request, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;
}

FdStreambuf::int_type FdStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (idle && !readyToRead()) idle();
    ssize_t n;
    do {
        n = read(fd, block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) error = errno;
        return traits_type::eof();
    }
    setg(block.data(), block.data(), block.data() + n);
    return traits_type::to_int_type(*gptr());
}

std::string displayName(const std::string& input) { return input == "-" ? kStandardInputName : input; }

} // namespace karvelo::tokenize
