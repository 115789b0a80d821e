#pragma once

// What the command needs of the operating system, so that the rest of it is
// the same code on POSIX systems and on Windows. platform_posix.cpp and
// platform_windows.cpp each hold one side.

#include <karvelo/input.h>
#include <karvelo/tokenizer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::tokenize::platform {

// The standard streams' descriptors, which are the same numbers on both.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// What a walk learns of a name: its file's status, after links, and whether
// the name itself is a link.
struct FileStatus : input::FileStatus {
    bool link = false; // the name is a symbolic link (or junction); the rest is of its target
};
using input::FileId;
using input::FileKind;
using input::FolderEntry;

// Whether `path` ends in a separator of folders, so that a name is joined
// without another.
bool endsWithSeparator(std::string_view path);

// `fd` as the input layer and the tokenizer's attachDescriptor take it (on
// Windows its HANDLE).
karvelo::Descriptor descriptorOf(int fd);

// Writes what it can, made again when a signal interrupts it; -1 with errno
// set, never EINTR.
long long writeSome(int fd, const char* bytes, std::size_t size);

// The number of CPUs this process may run on, at least 1.
unsigned availableCpus();

// Whether `fd` is a terminal that shows the ANSI escapes of colour and of the
// progress line; on Windows a console is switched to take them when it can.
bool terminalTakesEscapes(int fd);

// Whether `first` and `second` are the same terminal (on Windows, both the
// console), so that what is written to one shows among what the other shows.
bool sameTerminal(int first, int second);

// Calls `action`, which must be async-signal-safe, when a signal that ends
// the program by default arrives (SIGINT, SIGTERM, SIGHUP and SIGQUIT; on a
// Windows console Ctrl-C, Ctrl-Break and its closing), then lets the signal
// end the program as it would have. A signal ignored at the start, as under
// nohup, stays ignored.
void onEndingSignal(void (*action)());
// Puts back the handlers onEndingSignal replaced, as they were before it.
void restoreEndingSignals();

// Made once at the start: a closed pipe shows as EPIPE from a write rather
// than as a signal, and standard output writes its bytes as they are (no
// LF -> CR LF on Windows).
void prepareStandardStreams();

} // namespace karvelo::tokenize::platform
