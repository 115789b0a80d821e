#include "pause.h"

#include <iostream>

#if defined(_WIN32)

#include <cstdlib>

void waitForKeyPress() {
    std::cout << std::flush;
    [[maybe_unused]] const int status = std::system("pause");
}

#else

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace {

// At the end of input, or with standard input closed, this returns at once.
void readAtMostOneByte() {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
}

// The signals that end the program while it waits and would otherwise leave
// the terminal without echo and line editing: kill's default, a closed
// terminal, and an interrupt sent from elsewhere (Ctrl-C itself is a key).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The terminal's mode before the wait, set before the signal handler is
// installed and read by it (tcsetattr is async-signal-safe).
termios savedMode{};

// Puts the terminal back, then ends the program by the same signal with its
// default action, so that the parent sees the status it expects (a shell's
// 130 after SIGINT, for one). SA_RESETHAND has already restored the default
// and SA_NODEFER leaves the signal unblocked, so raise() ends the process.
extern "C" void restoreModeAndDie(int signal) {
    const int savedErrno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    raise(signal);
    errno = savedErrno; // not reached unless the signal is blocked or ignored elsewhere
}

// The handlers for the wait, and what was there before them. A signal the
// program was started with ignored (nohup, a background job) stays ignored.
class EndingSignalGuard {
public:
    EndingSignalGuard() {
        struct sigaction handler{};
        handler.sa_handler = restoreModeAndDie;
        handler.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&handler.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            sigaction(kEndingSignals[i], nullptr, &previous[i]);
            if (previous[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &handler, nullptr);
        }
    }
    ~EndingSignalGuard() {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    EndingSignalGuard(const EndingSignalGuard&) = delete;
    EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;

private:
    struct sigaction previous[std::size(kEndingSignals)]{};
};

// One key, without echo and without waiting for Enter. Ctrl-C counts as a key
// too, and the ending signals put the mode back before the program ends, so
// the terminal's mode is always restored.
void readKeyFromTerminal() {
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) {
        readAtMostOneByte();
        return;
    }
    termios oneKey = savedMode;
    oneKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    oneKey.c_cc[VMIN] = 1;
    oneKey.c_cc[VTIME] = 0;
    {
        const EndingSignalGuard guard; // before the mode changes, until it is back
        tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);
        readAtMostOneByte();
        // Drop the rest of a key that sends several bytes (arrows, function keys).
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    }
}

} // namespace

void waitForKeyPress() {
    std::cout << "Press any key to continue . . ." << std::flush;
    if (isatty(STDIN_FILENO)) readKeyFromTerminal();
    else readAtMostOneByte();
    std::cout << std::endl;
}

#endif
