#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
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

bool endsWithSeparator(std::string_view path) { return path.ends_with('/'); }

karvelo::Descriptor descriptorOf(int fd) { return fd; }

long long writeSome(int fd, const char* bytes, std::size_t size) {
    return retryInterrupted([&] { return write(fd, bytes, size); });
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
