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
#include <termios.h>
#include <unistd.h>

namespace {

// At the end of input, or with standard input closed, this returns at once.
void readAtMostOneByte() {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
}

// One key, without echo and without waiting for Enter. Ctrl-C counts as a key
// too, so the terminal's mode is always restored.
void readKeyFromTerminal() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        readAtMostOneByte();
        return;
    }
    termios oneKey = saved;
    oneKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    oneKey.c_cc[VMIN] = 1;
    oneKey.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);
    readAtMostOneByte();
    // Drop the rest of a key that sends several bytes (arrows, function keys).
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

} // namespace

void waitForKeyPress() {
    std::cout << "Press any key to continue . . ." << std::flush;
    if (isatty(STDIN_FILENO)) readKeyFromTerminal();
    else readAtMostOneByte();
    std::cout << std::endl;
}

#endif
