#include <karvelo/input.h>

#include "line_ends.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace karvelo::input {

namespace {

// The most one read asks for, which every system's read call takes.
constexpr std::size_t kMostPerRead = std::size_t{1} << 30;

constexpr std::size_t kBlockSize = 64 * 1024;

thread_local const AroundWait* aroundWait = nullptr;

std::error_code errnoCode(int number) { return {number, std::generic_category()}; }

// Windows reads text with each CR LF as LF; a whole text read at once has no
// CR held back for a block to come.
std::size_t asText(char* bytes, std::size_t size) {
#if defined(_WIN32)
    return LineEndTranslator().translate(bytes, size, false);
#else
    static_cast<void>(bytes);
    return size;
#endif
}

} // namespace

WaitHook::WaitHook(const AroundWait& around) : previous(aroundWait) { aroundWait = &around; }

WaitHook::~WaitHook() { aroundWait = previous; }

const AroundWait* WaitHook::current() { return aroundWait; }

bool namesStandardInput(std::string_view name) {
    return name == "-" || name == "/dev/stdin" || name == "/dev/fd/0" || name == "/proc/self/fd/0";
}

ReadResult readFull(Descriptor descriptor, char* into, std::size_t room, std::size_t enough) {
    ReadResult result;
    while (result.bytes < std::min(room, enough)) {
        const ReadResult got = readSome(descriptor, into + result.bytes, room - result.bytes);
        result.bytes += got.bytes;
        if (got.error) {
            result.error = got.error;
            break;
        }
        if (got.bytes == 0) break;
    }
    result.bytes = asText(into, result.bytes);
    return result;
}

std::error_code readRest(Descriptor descriptor, std::string& text) {
    const std::size_t start = text.size();
    std::error_code failure;
    for (;;) {
        const std::size_t had = text.size();
        text.resize(had + kBlockSize);
        const ReadResult got = readSome(descriptor, text.data() + had, kBlockSize);
        text.resize(had + got.bytes);
        failure = got.error;
        if (failure || got.bytes == 0) break;
    }
    text.resize(start + asText(text.data() + start, text.size() - start));
    return failure;
}

#if defined(_WIN32)

namespace {

// errno's counterpart of the Win32 errors that opening and listing meet, so
// that messages read as they do on Linux.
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
std::error_code lastErrno() { return errnoCode(errnoOf(GetLastError())); }

// Opens what `path` names, a folder too, after links.
HANDLE openToExamine(const std::string& path, DWORD access) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

std::error_code pathStatus(const std::string& path, FileStatus& status, bool* isLink) {
    if (isLink != nullptr) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return lastErrno();
        *isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    const HANDLE handle = openToExamine(path, 0);
    if (handle == INVALID_HANDLE_VALUE) return lastErrno();
    const bool described = describeHandle(handle, status);
    const std::error_code failure = described ? std::error_code() : lastErrno();
    CloseHandle(handle);
    return failure;
}

std::error_code descriptorStatus(Descriptor descriptor, FileStatus& status) {
    const auto handle = static_cast<HANDLE>(descriptor);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (!describeHandle(handle, status)) return lastErrno();
    return {};
}

// Opened with the right to read and sharing every right, as the C runtime
// opens a file, and as a folder too, to tell it for one.
OpenedFile openForReading(const std::string& path) {
    OpenedFile opened;
    const HANDLE handle = openToExamine(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        opened.error = lastErrno();
        return opened;
    }
    if (!describeHandle(handle, opened.status)) {
        opened.error = lastErrno();
    } else if (opened.status.kind == FileKind::Folder) {
        opened.error = std::make_error_code(std::errc::is_a_directory);
    }
    if (opened.error) {
        CloseHandle(handle);
        return opened;
    }
    opened.descriptor = handle;
    return opened;
}

void closeDescriptor(Descriptor descriptor) { CloseHandle(static_cast<HANDLE>(descriptor)); }

// A pipe whose writer is gone has ended, not failed.
ReadResult readSome(Descriptor descriptor, char* into, std::size_t room) {
    ReadResult result;
    DWORD read = 0;
    const auto wanted = static_cast<DWORD>(std::min(room, kMostPerRead));
    if (ReadFile(static_cast<HANDLE>(descriptor), into, wanted, &read, nullptr) == 0) {
        const DWORD failure = GetLastError();
        if (failure != ERROR_BROKEN_PIPE && failure != ERROR_HANDLE_EOF)
            result.error = {static_cast<int>(failure), std::system_category()};
    }
    result.bytes = read;
    return result;
}

// The handle's position is put back, as pread leaves it, since the reads
// that follow go on from where it stood.
ReadResult readAt(Descriptor descriptor, char* into, std::size_t room, std::int64_t offset) {
    const auto handle = static_cast<HANDLE>(descriptor);
    LARGE_INTEGER position{};
    LARGE_INTEGER wanted{};
    wanted.QuadPart = offset;
    ReadResult result;
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
        !SetFilePointerEx(handle, wanted, nullptr, FILE_BEGIN)) {
        result.error = lastErrno();
        return result;
    }
    result = readSome(descriptor, into, room);
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && !result.error) result.error = lastErrno();
    return result;
}

// A pipe with nothing in it would wait; other handles are taken as ready.
bool readyToRead(Descriptor descriptor) {
    const auto handle = static_cast<HANDLE>(descriptor);
    if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
    DWORD available = 0;
    return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0;
}

// The system's error is taken before anything else can change it: the
// names' allocations may.
std::error_code listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& failedStep) {
    const bool separated = folder.ends_with('/') || folder.ends_with('\\');
    const std::string pattern = folder + (separated ? "*" : "\\*");
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        // Nothing matched: a folder with no entries at all, as a drive's
        // root can be (others have "." and ".."). A missing folder is
        // ERROR_PATH_NOT_FOUND.
        if (failure == ERROR_FILE_NOT_FOUND) return {};
        failedStep = "open";
        return errnoCode(errnoOf(failure));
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
    if (failure == ERROR_NO_MORE_FILES) return {};
    failedStep = "read";
    return errnoCode(errnoOf(failure));
}

std::string errorText(const std::error_code& error) {
    std::string text = error.message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text;
}

#else

namespace {

std::error_code lastErrno() { return errnoCode(errno); }

// A call that a signal interrupted before it moved a byte is made again, so
// that callers see only real failures.
template <class Call>
auto retryInterrupted(Call call) {
    decltype(call()) result;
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

ReadResult readResult(ssize_t got) {
    ReadResult result;
    if (got < 0) result.error = lastErrno();
    else result.bytes = static_cast<std::size_t>(got);
    return result;
}

} // namespace

// A name that is no link needs one look-up; a link, a second for its target.
std::error_code pathStatus(const std::string& path, FileStatus& status, bool* isLink) {
    struct stat found{};
    if (isLink != nullptr) {
        *isLink = false;
        if (lstat(path.c_str(), &found) != 0) return lastErrno();
        *isLink = S_ISLNK(found.st_mode);
    }
    if ((isLink == nullptr || *isLink) && stat(path.c_str(), &found) != 0) return lastErrno();
    describe(found, status);
    return {};
}

std::error_code descriptorStatus(Descriptor descriptor, FileStatus& status) {
    struct stat found{};
    if (fstat(descriptor, &found) != 0) return lastErrno();
    describe(found, status);
    return {};
}

OpenedFile openForReading(const std::string& path) {
    OpenedFile opened;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        opened.error = lastErrno();
        return opened;
    }
    opened.error = descriptorStatus(fd, opened.status);
    if (!opened.error && opened.status.kind == FileKind::Folder) opened.error = errnoCode(EISDIR);
    if (opened.error) {
        close(fd);
        return opened;
    }
    opened.descriptor = fd;
    return opened;
}

void closeDescriptor(Descriptor descriptor) { close(descriptor); }

ReadResult readSome(Descriptor descriptor, char* into, std::size_t room) {
    return readResult(retryInterrupted([&] { return read(descriptor, into, std::min(room, kMostPerRead)); }));
}

ReadResult readAt(Descriptor descriptor, char* into, std::size_t room, std::int64_t offset) {
    return readResult(retryInterrupted(
        [&] { return pread(descriptor, into, std::min(room, kMostPerRead), static_cast<off_t>(offset)); }));
}

bool readyToRead(Descriptor descriptor) {
    pollfd request{descriptor, POLLIN, 0};
    return retryInterrupted([&] { return poll(&request, 1, 0); }) != 0;
}

// errno is read right after the call that set it: the names' allocations
// may set it too (malloc tries one way and then another), and a folder read
// in full must not be taken for one that failed.
std::error_code listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& failedStep) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        const std::error_code failure = lastErrno();
        failedStep = "open";
        return failure;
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
    if (failure == 0) return {};
    failedStep = "read";
    return errnoCode(failure);
}

std::string errorText(const std::error_code& error) { return error.message(); }

#endif

} // namespace karvelo::input
