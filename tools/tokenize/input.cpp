#include "input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvelo::tokenize {

FdStreambuf::~FdStreambuf() {
    if (owned) close(fd);
}

FdStreambuf::int_type FdStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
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

std::unique_ptr<FdInputStream> openInput(const std::string& input, std::string& error) {
    if (input == "-") return std::make_unique<FdInputStream>(STDIN_FILENO, false);

    const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int reason = fd < 0 ? errno : 0;
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) reason = EISDIR;
    if (reason != 0) {
        if (fd >= 0) close(fd);
        error = "can't open " + input + ": " + std::strerror(reason);
        return nullptr;
    }
    return std::make_unique<FdInputStream>(fd, true);
}

} // namespace karvelo::tokenize
