#include "fd_stream.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace karvelo::python {

int openForReading(const char* path, int& error) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        error = EISDIR;
        return -1;
    }
    return fd;
}

FdStreambuf::FdStreambuf(int fd, bool owned) : fd(fd), owned(owned) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        regular = true;
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        ahead = at >= 0 && status.st_size > at ? status.st_size - at : 0;
    }
}

FdStreambuf::~FdStreambuf() {
    if (owned) ::close(fd);
}

ssize_t FdStreambuf::readReady() {
    if (regular) {
        // A regular file never waits for long, and always polls as ready;
        // where the file system takes RWF_NOWAIT, the kernel says whether its
        // bytes are in memory, and a read from the disk lets the GIL go.
        // Offset -1 reads at the descriptor's position, as read() does.
#if defined(RWF_NOWAIT)
        if (!canAskNotToWait) return readWaiting();
        iovec into{block.data(), block.size()};
        ssize_t n;
        do {
            n = ::preadv2(fd, &into, 1, -1, RWF_NOWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
            canAskNotToWait = false;
            return readWaiting();
        }
        return n;
#else
        return readWaiting();
#endif
    }
    pollfd ready{fd, POLLIN, 0};
    int polled;
    do {
        polled = ::poll(&ready, 1, 0);
    } while (polled < 0 && errno == EINTR);
    if (polled > 0) return readWaiting(); // bytes, the end or an error: nothing to wait for
    errno = EAGAIN;
    return -1;
}

ssize_t FdStreambuf::readWaiting() {
    ssize_t n;
    do {
        n = ::read(fd, block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t FdStreambuf::readBlock() {
    if (!holdsGil) return readWaiting();
    const ssize_t ready = readReady();
    if (ready >= 0 || errno != EAGAIN) return ready;
    PyThreadState* const saved = PyEval_SaveThread();
    const ssize_t n = readWaiting();
    const int readErrno = errno;
    PyEval_RestoreThread(saved);
    errno = readErrno;
    return n;
}

FdStreambuf::int_type FdStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error != 0) return traits_type::eof();
    const ssize_t n = readBlock();
    if (n <= 0) {
        if (n < 0) error = errno;
        return traits_type::eof();
    }
    setg(block.data(), block.data(), block.data() + n);
    return traits_type::to_int_type(*gptr());
}

} // namespace karvelo::python
