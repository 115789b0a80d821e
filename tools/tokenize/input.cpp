#include "input.h"

#include "platform.h"

#include <cerrno>

namespace karvelo::tokenize {

FdStreambuf::~FdStreambuf() {
    if (owned) platform::closeDescriptor(fd);
}

FdStreambuf::int_type FdStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (idle && !platform::readyToRead(fd)) idle();
    long long n;
    do {
        n = platform::readSome(fd, block.data(), block.size());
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
