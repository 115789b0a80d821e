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
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace karvelo::detail {

std::size_t StreamInput::read(char* into, std::size_t room) {
    if (!stream || !stream->good() || stream->rdbuf() == nullptr) return 0;
    std::streambuf& bytes = *stream->rdbuf();
    const auto most = static_cast<std::streamsize>(std::min<std::size_t>(room, std::numeric_limits<std::streamsize>::max()));
    try {
        std::streamsize ready = bytes.in_avail();
        if (ready == 0 && !std::char_traits<char>::eq_int_type(bytes.sgetc(), std::char_traits<char>::eof()))
            ready = std::max<std::streamsize>(bytes.in_avail(), 1);
        const std::streamsize got = ready > 0 ? bytes.sgetn(into, std::min(ready, most)) : 0;
        if (got <= 0) stream->setstate(std::ios::eofbit);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    } catch (const std::exception& error) {
        return failed(error.what());
    } catch (...) {
        return failed("the stream threw an exception that is not a std::exception");
    }
}

std::size_t StreamInput::failed(std::string reason) {
    stream->setstate(std::ios::badbit);
    failure = reason.empty() ? "the stream failed to read" : std::move(reason);
    return 0;
}

#if defined(_WIN32)

namespace {

// A file read as text, in binary with the line ends turned by hand: the C
// runtime's text mode would also end the text at the first Ctrl-Z.
class TextFileInput final : public BlockInput {
public:
    explicit TextFileInput(std::ifstream file) : file(std::move(file)) {}
    std::size_t read(char* into, std::size_t room) override {
        for (;;) {
            std::size_t got = lineEnds.resume(into);
            file.read(into + got, static_cast<std::streamsize>(std::min<std::size_t>(room - got, 1 << 30)));
            got += static_cast<std::size_t>(file.gcount());
            if (file.bad()) failure = "Input/output error";
            got = lineEnds.translate(into, got, file.good());
            if (got != 0 || !file.good()) return got;
        }
    }

private:
    std::ifstream file;
    LineEndTranslator lineEnds;
};

} // namespace

std::unique_ptr<BlockInput> openFileInput(const std::string& name, std::string& error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) {
        error = "Is a directory";
        return nullptr;
    }
    std::ifstream file(name, std::ios::in | std::ios::binary);
    if (!file.good()) {
        error = std::strerror(errno != 0 ? errno : ENOENT);
        return nullptr;
    }
    return std::make_unique<TextFileInput>(std::move(file));
}

#else

namespace {

// A file descriptor read with read(2), which keeps the reason a read failed;
// a standard file stream forgets it.
class DescriptorInput final : public BlockInput {
public:
    explicit DescriptorInput(int fd) : fd(fd) {}
    ~DescriptorInput() override { close(fd); }
    DescriptorInput(const DescriptorInput&) = delete;
    DescriptorInput& operator=(const DescriptorInput&) = delete;

    std::size_t read(char* into, std::size_t room) override {
        ssize_t got;
        do {
            got = ::read(fd, into, std::min<std::size_t>(room, 1 << 30));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            failure = std::strerror(errno);
            return 0;
        }
        return static_cast<std::size_t>(got);
    }

private:
    int fd;
};

} // namespace

std::unique_ptr<BlockInput> openFileInput(const std::string& name, std::string& error) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        error = std::strerror(EISDIR);
        return nullptr;
    }
    return std::make_unique<DescriptorInput>(fd);
}

#endif

} // namespace karvelo::detail
