#include "input.h"

#include "platform.h"

#include <cerrno>

namespace karvelo::tokenize {

FdStreambuf::~FdStreambuf() {
    if (owned) platform::closeDescriptor(fd);
}

FdStreambuf::int_type FdStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        if (idle && !platform::readyToRead(fd)) idle();
        std::size_t got = platform::kTextModeReads ? lineEnds.resume(block.data()) : 0;
        const long long n = platform::readSome(fd, block.data() + got, block.size() - got);
        if (n < 0) error = errno;
        if (n > 0) got += static_cast<std::size_t>(n);
        if (platform::kTextModeReads) {
            got = lineEnds.translate(block.data(), got, n > 0);
            if (got == 0 && n > 0) continue; // a held CR alone
        }
        if (got == 0) return traits_type::eof();
        setg(block.data(), block.data(), block.data() + got);
        return traits_type::to_int_type(*gptr());
    }
}

std::string displayName(const std::string& input) { return input == "-" ? kStandardInputName : input; }

} // namespace karvelo::tokenize
