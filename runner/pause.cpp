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
#include <vector>
#include <termios.h>
#include <unistd.h>

namespace {

// At the end of input, or with standard input closed, this returns at once.
void readAtMostOneByte() {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
}

// Every signal whose default action ends the program, which would leave the
// terminal without echo and line editing if it came during the wait: kill's
// default, a closed terminal, an interrupt or quit sent from elsewhere (Ctrl-C
// and Ctrl-\ themselves are keys here), the user's and the timers' signals,
// the faults, and the real-time signals. SIGKILL cannot be caught.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGIO
    signals.push_back(SIGIO);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
    return signals;
}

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
    EndingSignalGuard() : signals(endingSignals()), previous(signals.size()) {
        struct sigaction handler{};
        handler.sa_handler = restoreModeAndDie;
        handler.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&handler.sa_mask);
        for (std::size_t i = 0; i < signals.size(); ++i) {
            sigaction(signals[i], nullptr, &previous[i]);
            if (previous[i].sa_handler != SIG_IGN) sigaction(signals[i], &handler, nullptr);
        }
    }
    ~EndingSignalGuard() {
        for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], &previous[i], nullptr);
    }
    EndingSignalGuard(const EndingSignalGuard&) = delete;
    EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;

private:
    const std::vector<int> signals;
    std::vector<struct sigaction> previous;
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
