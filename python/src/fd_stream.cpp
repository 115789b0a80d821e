#include "fd_stream.h"

#include <cerrno>
#include <unistd.h>

namespace karvelo::python {

FdStreambuf::~FdStreambuf() {
    if (owned) ::close(fd);
}

FdStreambuf::int_type FdStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error != 0) return traits_type::eof();
    ssize_t n;
    do {
        n = ::read(fd, block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) error = errno;
        return traits_type::eof();
    }
    setg(block.data(), block.data(), block.data() + n);
    return traits_type::to_int_type(*gptr());
}

} // namespace karvelo::python
