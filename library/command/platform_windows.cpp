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

// errno's counterpart of the Win32 errors a walk meets, so that messages
// read as they do on Linux.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

// Called first thing after the failed call: an allocation could change it.
std::string lastError() {
    const DWORD failure = GetLastError();
    return std::strerror(errnoOf(failure));
}

HANDLE osHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Opens what `path` names, a folder too, after links.
HANDLE openToExamine(const std::string& path) {
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void describe(const BY_HANDLE_FILE_INFORMATION& info, DWORD type, FileStatus& status) {
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = folder ? FileKind::Folder : type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
    status.id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    status.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    const FILETIME& written = info.ftLastWriteTime;
    status.modified = static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime);
    status.changed = status.modified;
}

bool describeHandle(HANDLE handle, FileStatus& status) {
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_DISK) {
        if (!GetFileInformationByHandle(handle, &info)) return false;
    }
    describe(info, type, status);
    return true;
}

} // namespace

bool fileStatus(const std::string& path, bool noticeLinks, FileStatus& status, std::string& error) {
    status.link = false;
    if (noticeLinks) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            error = lastError();
            return false;
        }
        status.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    const HANDLE handle = openToExamine(path);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return false;
    }
    const bool described = describeHandle(handle, status);
    if (!described) error = lastError();
    CloseHandle(handle);
    return described;
}

// The system's error is taken before anything else can change it: the
// names' allocations may.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& step, std::string& reason) {
    const std::string pattern = folder + (endsWithSeparator(folder) ? "*" : "\\*");
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        // Nothing matched: a folder with no entries at all, as a drive's
        // root can be (others have "." and ".."). A missing folder is
        // ERROR_PATH_NOT_FOUND.
        if (failure == ERROR_FILE_NOT_FOUND) return true;
        step = "open";
        reason = std::strerror(errnoOf(failure));
        return false;
    }
    DWORD failure = 0;
    for (;;) {
        const std::string_view name = entry.cFileName;
        constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        if (name != "." && name != "..") entries.push_back({std::string(name), (entry.dwFileAttributes & kNotPlain) == 0});
        if (!FindNextFileA(search, &entry)) {
            failure = GetLastError();
            break;
        }
    }
    FindClose(search);
    if (failure == ERROR_NO_MORE_FILES) return true;
    step = "read";
    reason = std::strerror(errnoOf(failure));
    return false;
}

bool endsWithSeparator(std::string_view path) { return path.ends_with('/') || path.ends_with('\\'); }

// The bytes as they are; the tokenizer and readRest turn CR LF into LF.
int openForReading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_NOINHERIT | _O_BINARY); }

bool descriptorStatus(int fd, FileStatus& status) {
    const HANDLE handle = osHandle(fd);
    if (handle == INVALID_HANDLE_VALUE || !describeHandle(handle, status)) {
        errno = EBADF;
        return false;
    }
    return true;
}

karvelo::Descriptor tokenizerDescriptor(int fd) { return osHandle(fd); }

// The descriptor's position is put back, as pread leaves it, since the
// tokenizer then reads the same descriptor from where it stood.
long long readAt(int fd, char* into, std::size_t size, std::int64_t offset) {
    const long long position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    const long long got = readSome(fd, into, size);
    const int readFailure = errno;
    if (_lseeki64(fd, position, SEEK_SET) < 0) return -1;
    errno = readFailure;
    return got;
}

long long readSome(int fd, char* into, std::size_t size) {
    return _read(fd, into, static_cast<unsigned>(std::min(size, kMostAtOnce)));
}

// A pipe whose reader has gone fails a write with ERROR_NO_DATA, which the C
// runtime may give as EINVAL (Wine's does); it is the EPIPE that ends the
// run quietly, so it is named so here from the system's own error.
long long writeSome(int fd, const char* bytes, std::size_t size) {
    const int written = _write(fd, bytes, static_cast<unsigned>(std::min(size, kMostAtOnce)));
    if (written < 0 && (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE)) errno = EPIPE;
    return written;
}

void closeDescriptor(int fd) { _close(fd); }

// A pipe says how much it holds; a broken one has ended, so a read returns
// at once. A pipe that cannot be asked (Wine's stand-in for a Unix pipe
// answers ERROR_NOT_SUPPORTED) and a console are never counted ready: a
// console's reads come a line at a time, and what came before is worth
// showing first.
bool readyToRead(int fd) {
    const HANDLE handle = osHandle(fd);
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: return true;
    case FILE_TYPE_PIPE: {
        DWORD available = 0;
        if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
        return GetLastError() == ERROR_BROKEN_PIPE;
    }
    default: return false;
    }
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
