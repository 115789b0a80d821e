// Names stay in the narrow (ANSI) code page throughout, as the command line
// gives them and as the library opens files, so that a name found by a walk
// opens the same way as one typed.
#include "platform.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <limits>
#include <sys/stat.h>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace karvelo::tokenize::platform {

namespace {

// The C runtime's reads and writes take an unsigned int of bytes.
constexpr std::size_t kMostAtOnce = 1u << 30;

HANDLE osHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

} // namespace

bool endsWithSeparator(std::string_view path) { return path.ends_with('/') || path.ends_with('\\'); }

karvelo::Descriptor descriptorOf(int fd) { return osHandle(fd); }

// A pipe whose reader has gone fails a write with ERROR_NO_DATA, which the C
// runtime may give as EINVAL (Wine's does); it is the EPIPE that ends the
// run quietly, so it is named so here from the system's own error.
long long writeSome(int fd, const char* bytes, std::size_t size) {
    const int written = _write(fd, bytes, static_cast<unsigned>(std::min(size, kMostAtOnce)));
    if (written < 0 && (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE)) errno = EPIPE;
    return written;
}

unsigned availableCpus() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// A console takes the escapes once asked to process them (Windows 10 and
// later); an older one, or one that refuses, gets plain text.
bool terminalTakesEscapes(int fd) {
    const HANDLE handle = osHandle(fd);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Every handle of a console leads to the same console.
bool sameTerminal(int first, int second) {
    DWORD mode = 0;
    return GetConsoleMode(osHandle(first), &mode) && GetConsoleMode(osHandle(second), &mode);
}

namespace {

void (*endingAction)() = nullptr;

// Runs in a thread of its own; FALSE hands the event on to the default
// handler, which ends the program.
BOOL WINAPI actThenEnd(DWORD) {
    if (endingAction != nullptr) endingAction();
    return FALSE;
}

} // namespace

void onEndingSignal(void (*action)()) {
    endingAction = action;
    SetConsoleCtrlHandler(actThenEnd, TRUE);
}

void restoreEndingSignals() { SetConsoleCtrlHandler(actThenEnd, FALSE); }

// Windows has no SIGPIPE: a write to a closed pipe fails, as EPIPE from writeSome.
// Standard input is read as bytes, its CR LF turned into LF by the tokenizer.
// Standard error stays in text mode, so its lines end in CR LF as Windows
// programs' messages do.
void prepareStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace karvelo::tokenize::platform
