#pragma once

// What the command needs of the operating system, so that the rest of it is
// the same code on POSIX systems and on Windows. platform_posix.cpp and
// platform_windows.cpp each hold one side.

#include <karvelo/tokenizer.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::tokenize::platform {

// Windows reads text as the library does: the bytes, with each CR LF turned
// into LF by the reader (the C runtime's text mode would also end the text at
// a Ctrl-Z), so a file of CR LF lines gives fewer bytes than its size.
#if defined(_WIN32)
inline constexpr bool kTextModeReads = true;
#else
inline constexpr bool kTextModeReads = false;
#endif

// The standard streams' descriptors, which are the same numbers on both.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Which file or folder a name leads to: a folder on the way down a walk, to
// recognise a link that leads back to it, or the file standard output writes.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

enum class FileKind { Regular, Folder, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    bool link = false;       // the name is a symbolic link (or junction); the rest is of its target
    FileId id;             // which file it is, whatever name it was reached by
    std::int64_t size = 0;   // for a Regular file
    // When the bytes (modified) and the file's own record (changed) were
    // last written, in the system's ticks; Windows keeps one time for both.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

// The status of what `path` names, after links; false with errno's reason
// in `error`. With `noticeLinks`, `link` says whether the name itself is one.
bool fileStatus(const std::string& path, bool noticeLinks, FileStatus& status, std::string& error);

// An entry of a folder, with what the listing said of it, which spares a
// walk the status of every file.
struct FolderEntry {
    std::string name;
    bool plainFile = false; // a regular file, and not a link; false when the system did not say
};

// The entries of `folder` but "." and "..", in the order the system gives
// them; false with the step that failed ("open" or "read") and the system's
// reason.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& step, std::string& reason);

// Whether `path` ends in a separator of folders, so that a name is joined
// without another.
bool endsWithSeparator(std::string_view path);

// Opens a file to read its bytes (the reader turns CR LF into LF on
// Windows): a descriptor, or -1 with errno set.
int openForReading(const std::string& path);

// The status of an open descriptor; false with errno set.
bool descriptorStatus(int fd, FileStatus& status);

// `fd` as the tokenizer's attachDescriptor takes it (on Windows its HANDLE).
karvelo::Descriptor tokenizerDescriptor(int fd);

// The reads and writes below are made again when a signal interrupts them,
// so their -1 is never EINTR.

// Reads up to `size` bytes at `offset` of a regular file, leaving the
// descriptor's position where it was; -1 with errno set.
long long readAt(int fd, char* into, std::size_t size, std::int64_t offset);

// Reads what a descriptor has, waiting for it; -1 with errno set.
long long readSome(int fd, char* into, std::size_t size);

// Writes what it can; -1 with errno set.
long long writeSome(int fd, const char* bytes, std::size_t size);

void closeDescriptor(int fd);

// Whether a read of `fd` returns at once: always for a regular file, for a
// pipe or terminal only when it holds bytes or has ended. Where the system
// cannot tell, false, which costs only an earlier flush.
bool readyToRead(int fd);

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
