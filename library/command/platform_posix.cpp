#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <iterator>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace karvelo::tokenize::platform {

namespace {

// A call that a signal interrupted before it moved a byte is made
// again, so that callers see only real failures.
template <class Call>
long long retryInterrupted(Call call) {
    long long result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

void describe(const struct stat& from, FileStatus& status) {
    status.kind = S_ISREG(from.st_mode) ? FileKind::Regular : S_ISDIR(from.st_mode) ? FileKind::Folder : FileKind::Other;
    status.id = {static_cast<std::uint64_t>(from.st_dev), static_cast<std::uint64_t>(from.st_ino)};
    status.size = static_cast<std::int64_t>(from.st_size);
    status.modified = nanoseconds(from.st_mtim);
    status.changed = nanoseconds(from.st_ctim);
}

void (*endingAction)() = nullptr;

// SA_RESETHAND has put the default action back and SA_NODEFER leaves the
// signal unblocked, so raise() ends the program as the signal would have.
extern "C" void actThenEnd(int signal) {
    const int savedErrno = errno;
    if (endingAction != nullptr) endingAction();
    raise(signal);
    errno = savedErrno;
}

} // namespace

bool fileStatus(const std::string& path, bool noticeLinks, FileStatus& status, std::string& error) {
    struct stat found{};
    status.link = false;
    if (noticeLinks) {
        if (lstat(path.c_str(), &found) != 0) {
            error = std::strerror(errno);
            return false;
        }
        status.link = S_ISLNK(found.st_mode);
    }
    if ((!noticeLinks || status.link) && stat(path.c_str(), &found) != 0) {
        error = std::strerror(errno);
        return false;
    }
    describe(found, status);
    return true;
}

// errno is read right after the call that set it: the names' allocations
// may set it too (malloc tries one way and then another), and a folder read
// in full must not be taken for one that failed.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& step, std::string& reason) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        const int failure = errno;
        step = "open";
        reason = std::strerror(failure);
        return false;
    }
    int failure = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            failure = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type == DT_REG});
    }
    closedir(dir);
    if (failure == 0) return true;
    step = "read";
    reason = std::strerror(failure);
    return false;
}

bool endsWithSeparator(std::string_view path) { return path.ends_with('/'); }

int openForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

bool descriptorStatus(int fd, FileStatus& status) {
    struct stat found{};
    if (fstat(fd, &found) != 0) return false;
    describe(found, status);
    return true;
}

karvelo::Descriptor tokenizerDescriptor(int fd) { return fd; }

long long readAt(int fd, char* into, std::size_t size, std::int64_t offset) {
    return retryInterrupted([&] { return pread(fd, into, size, static_cast<off_t>(offset)); });
}

long long readSome(int fd, char* into, std::size_t size) {
    return retryInterrupted([&] { return read(fd, into, size); });
}

long long writeSome(int fd, const char* bytes, std::size_t size) {
    return retryInterrupted([&] { return write(fd, bytes, size); });
}

void closeDescriptor(int fd) { close(fd); }

bool readyToRead(int fd) {
    pollfd request{fd, POLLIN, 0};
    return retryInterrupted([&] { return poll(&request, 1, 0); }) != 0;
}

unsigned availableCpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cpus));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool terminalTakesEscapes(int fd) { return isatty(fd) == 1; }

bool sameTerminal(int first, int second) {
    struct stat one{};
    struct stat other{};
    return isatty(first) == 1 && isatty(second) == 1 && fstat(first, &one) == 0 && fstat(second, &other) == 0 &&
           one.st_rdev == other.st_rdev;
}

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The handlers onEndingSignal replaced, for restoreEndingSignals.
struct sigaction replaced[std::size(kEndingSignals)];
bool replacedAny[std::size(kEndingSignals)] = {};

} // namespace

void onEndingSignal(void (*action)()) {
    endingAction = action;
    struct sigaction handler{};
    handler.sa_handler = actThenEnd;
    handler.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&handler.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction previous{};
        sigaction(kEndingSignals[i], nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        if (!replacedAny[i]) replaced[i] = previous;
        replacedAny[i] = true;
        sigaction(kEndingSignals[i], &handler, nullptr);
    }
}

void restoreEndingSignals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (!replacedAny[i]) continue;
        sigaction(kEndingSignals[i], &replaced[i], nullptr);
        replacedAny[i] = false;
    }
}

void prepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace karvelo::tokenize::platform
