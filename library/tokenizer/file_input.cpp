#include "file_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <streambuf>

#if defined(_WIN32)
#include "line_ends.h"

#include <filesystem>
#include <fstream>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace karvelo::detail {

namespace {

// The most one read asks for, which every system's read call takes.
constexpr std::size_t kMostPerRead = std::size_t{1} << 30;

constexpr const char* kStreamWentBad = "the stream went bad while it was read";

// Sets `bits` in the state of a caller's stream without the throw that its
// exception mask may ask for: the reader tells how reading went through
// error(), and a throw out of a read would leave the scan midway. Putting the
// mask back checks the state against it and throws that same throw, which is
// dropped; the mask is set by then.
void markState(std::istream& stream, std::ios::iostate bits) {
    const std::ios::iostate mask = stream.exceptions();
    if ((mask & (stream.rdstate() | bits)) == 0) {
        stream.setstate(bits);
        return;
    }
    stream.exceptions(std::ios::goodbit);
    stream.setstate(bits);
    try {
        stream.exceptions(mask);
    } catch (const std::ios::failure&) {
    }
}

} // namespace

// A stream that is bad already failed: its bytes are not all there. One at
// its end or in a failed state otherwise has nothing more to give.
std::size_t StreamInput::read(char* into, std::size_t room) {
    if (!stream || stream->rdbuf() == nullptr) return 0;
    if (stream->bad()) return failed(kStreamWentBad);
    if (!stream->good()) return 0;
    std::streambuf& bytes = *stream->rdbuf();
    const auto most = static_cast<std::streamsize>(std::min<std::size_t>(room, std::numeric_limits<std::streamsize>::max()));
    try {
        std::streamsize ready = bytes.in_avail();
        if (ready == 0 && !std::char_traits<char>::eq_int_type(bytes.sgetc(), std::char_traits<char>::eof()))
            ready = std::max<std::streamsize>(bytes.in_avail(), 1);
        const std::streamsize got = ready > 0 ? bytes.sgetn(into, std::min(ready, most)) : 0;
        // A stream buffer may set badbit on its own stream and answer the end.
        if (got <= 0 && stream->bad()) return failed(kStreamWentBad);
        if (got <= 0) markState(*stream, std::ios::eofbit);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    } catch (const std::ios::failure& error) {
        // A buffer that sets badbit on a stream that throws on it ends up here.
        return failed(stream->bad() ? kStreamWentBad : error.what());
    } catch (const std::exception& error) {
        return failed(error.what());
    } catch (...) {
        return failed("the stream threw an exception that is not a std::exception");
    }
}

std::size_t StreamInput::failed(std::string reason) {
    markState(*stream, std::ios::badbit);
    failure = reason.empty() ? "the stream failed to read" : std::move(reason);
    return 0;
}

namespace {

// The caller's action before a read that would wait: one that throws stops
// the text with its reason, as a stream that throws does.
bool runBeforeWait(const std::function<void()>& beforeWait, std::string& failure) {
    try {
        beforeWait();
        return true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "the action before a wait threw an exception that is not a std::exception";
    }
    if (failure.empty()) failure = "the action before a wait failed";
    return false;
}

} // namespace

#if defined(_WIN32)

namespace {

std::error_code lastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

std::string message(const std::error_code& code) {
    // The system's text, without the line end Windows puts after it.
    std::string text = code.message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text;
}

// A handle read as text, in binary with the line ends turned by hand: the C
// runtime's text mode would also end the text at the first Ctrl-Z.
class HandleInput final : public BlockInput {
public:
    HandleInput(HANDLE handle, bool owned, std::function<void()> beforeWait)
        : handle(handle), owned(owned), beforeWait(std::move(beforeWait)) {}
    ~HandleInput() override {
        if (owned) CloseHandle(handle);
    }
    HandleInput(const HandleInput&) = delete;
    HandleInput& operator=(const HandleInput&) = delete;

    std::size_t read(char* into, std::size_t room) override {
        for (;;) {
            if (beforeWait && !readyToRead() && !runBeforeWait(beforeWait, failure)) return 0;
            std::size_t got = lineEnds.resume(into);
            DWORD read = 0;
            const auto wanted = static_cast<DWORD>(std::min(room - got, kMostPerRead));
            const bool ok = ReadFile(handle, into + got, wanted, &read, nullptr) != 0;
            // A pipe whose writer is gone has ended, not failed.
            if (!ok && GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF) {
                failureCode = lastError();
                failure = message(failureCode);
            }
            got += read;
            const bool more = ok && read > 0;
            got = lineEnds.translate(into, got, more);
            if (got != 0 || !more) return got;
        }
    }

private:
    // A pipe with nothing in it would wait; other handles are taken as ready.
    bool readyToRead() const {
        if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
        DWORD available = 0;
        return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0;
    }

    HANDLE handle;
    bool owned;
    std::function<void()> beforeWait;
    LineEndTranslator lineEnds;
};

bool isFolder(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file named, read as text in binary with the line ends turned by hand:
// the C runtime's text mode would also end the text at the first Ctrl-Z.
class TextFileInput final : public BlockInput {
public:
    explicit TextFileInput(std::ifstream file) : file(std::move(file)) {}
    std::size_t read(char* into, std::size_t room) override {
        for (;;) {
            std::size_t got = lineEnds.resume(into);
            file.read(into + got, static_cast<std::streamsize>(std::min(room - got, kMostPerRead)));
            got += static_cast<std::size_t>(file.gcount());
            if (file.bad()) {
                failureCode = std::make_error_code(std::errc::io_error);
                failure = "Input/output error";
            }
            got = lineEnds.translate(into, got, file.good());
            if (got != 0 || !file.good()) return got;
        }
    }

private:
    std::ifstream file;
    LineEndTranslator lineEnds;
};

} // namespace

std::unique_ptr<BlockInput> openFileInput(const std::string& name, OpenFailure& failure) {
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) {
        failure.code = std::make_error_code(std::errc::is_a_directory);
        failure.reason = "Is a directory";
        return nullptr;
    }
    errno = 0;
    std::ifstream file(name, std::ios::in | std::ios::binary);
    if (!file.good()) {
        const int number = errno != 0 ? errno : ENOENT;
        failure.code = {number, std::generic_category()};
        failure.reason = std::strerror(number);
        return nullptr;
    }
    return std::make_unique<TextFileInput>(std::move(file));
}

std::unique_ptr<BlockInput> openDescriptorInput(Descriptor descriptor, std::function<void()> beforeWait,
                                                OpenFailure& failure) {
    const auto handle = static_cast<HANDLE>(descriptor);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN) {
        failure.code = std::make_error_code(std::errc::bad_file_descriptor);
        failure.reason = std::strerror(EBADF);
        return nullptr;
    }
    if (isFolder(handle)) {
        failure.code = std::make_error_code(std::errc::is_a_directory);
        failure.reason = "Is a directory";
        return nullptr;
    }
    return std::make_unique<HandleInput>(handle, false, std::move(beforeWait));
}

#else

namespace {

std::error_code errnoCode(int number) { return {number, std::generic_category()}; }

// A file descriptor read with read(2), which keeps the reason a read failed;
// a standard file stream forgets it.
class DescriptorInput final : public BlockInput {
public:
    DescriptorInput(int fd, bool owned, std::function<void()> beforeWait)
        : fd(fd), owned(owned), beforeWait(std::move(beforeWait)) {}
    ~DescriptorInput() override {
        if (owned) close(fd);
    }
    DescriptorInput(const DescriptorInput&) = delete;
    DescriptorInput& operator=(const DescriptorInput&) = delete;

    std::size_t read(char* into, std::size_t room) override {
        if (beforeWait && !readyToRead() && !runBeforeWait(beforeWait, failure)) return 0;
        ssize_t got;
        do {
            got = ::read(fd, into, std::min(room, kMostPerRead));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            failureCode = errnoCode(errno);
            failure = std::strerror(errno);
            return 0;
        }
        return static_cast<std::size_t>(got);
    }

private:
    bool readyToRead() const {
        pollfd request{fd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&request, 1, 0);
        } while (ready < 0 && errno == EINTR);
        return ready != 0;
    }

    int fd;
    bool owned;
    std::function<void()> beforeWait;
};

// Whether `fd` is open and not a folder; sets `failure` when not.
bool readable(int fd, OpenFailure& failure) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        failure.code = errnoCode(errno);
        failure.reason = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        failure.code = errnoCode(EISDIR);
        failure.reason = std::strerror(EISDIR);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<BlockInput> openFileInput(const std::string& name, OpenFailure& failure) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure.code = errnoCode(errno);
        failure.reason = std::strerror(errno);
        return nullptr;
    }
    if (!readable(fd, failure)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<DescriptorInput>(fd, true, std::function<void()>());
}

std::unique_ptr<BlockInput> openDescriptorInput(Descriptor descriptor, std::function<void()> beforeWait,
                                                OpenFailure& failure) {
    if (!readable(descriptor, failure)) return nullptr;
    return std::make_unique<DescriptorInput>(descriptor, false, std::move(beforeWait));
}

#endif

} // namespace karvelo::detail
