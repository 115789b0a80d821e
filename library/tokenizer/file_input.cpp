#include "file_input.h"

#include <karvelo/input.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <streambuf>

#if defined(_WIN32)
#include "line_ends.h"
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace karvelo::detail {

namespace {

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

// A file or a descriptor, read with the input layer's reads, which keep the
// reason a read failed (a standard file stream forgets it). Before a read of
// a pipe or a terminal that would wait comes the caller's action, and the
// read runs within this thread's hook around waits; so does a read of a
// regular file whose bytes are not in memory, where the system can say so.
// On Windows the bytes are read as text, in binary with the line ends turned
// by hand: the C runtime's text mode would also end the text at a Ctrl-Z.
class DescriptorInput final : public BlockInput {
public:
    DescriptorInput(Descriptor descriptor, bool owned, bool regular, std::function<void()> beforeWait)
        : descriptor(descriptor), owned(owned), regular(regular), beforeWait(std::move(beforeWait)) {}
    ~DescriptorInput() override {
        if (owned) input::closeDescriptor(descriptor);
    }
    DescriptorInput(const DescriptorInput&) = delete;
    DescriptorInput& operator=(const DescriptorInput&) = delete;

#if defined(_WIN32)
    std::size_t read(char* into, std::size_t room) override {
        for (;;) {
            std::size_t got = lineEnds.resume(into);
            bool more = false;
            if (!readOnce(into + got, room - got, got, more)) return 0;
            got = lineEnds.translate(into, got, more);
            if (got != 0 || !more) return got;
        }
    }
#else
    std::size_t read(char* into, std::size_t room) override {
        std::size_t got = 0;
        bool more = false;
        return readOnce(into, room, got, more) ? got : 0;
    }
#endif

private:
    // One read into `into`, added to `got`, with `more` whether bytes may
    // follow; false when the caller's action before a wait failed.
    bool readOnce(char* into, std::size_t room, std::size_t& got, bool& more) {
        const input::AroundWait* around = input::WaitHook::current();
        input::ReadResult result;
        if (around != nullptr && regular) {
            if (readInMemory(into, room, result)) return took(result, got, more);
        } else if ((beforeWait || around != nullptr) && !regular && !input::readyToRead(descriptor)) {
            if (beforeWait && !runBeforeWait(beforeWait, failure)) return false;
        } else {
            around = nullptr;
        }
        if (around != nullptr) (*around)([&] { result = input::readSome(descriptor, into, room); });
        else result = input::readSome(descriptor, into, room);
        return took(result, got, more);
    }

    bool took(const input::ReadResult& result, std::size_t& got, bool& more) {
        got += result.bytes;
        more = !result.error && result.bytes > 0;
        if (result.error) {
            failureCode = result.error;
            failure = input::errorText(result.error);
        }
        return true;
    }

    // Reads what of a regular file is in memory without waiting for its
    // disk; false when a read would wait, and the read then runs within the
    // hook. A file system that cannot tell is read as if it could not wait.
    bool readInMemory(char* into, std::size_t room, input::ReadResult& result) {
#if defined(RWF_NOWAIT) && !defined(__EMSCRIPTEN__)
        if (canAskNotToWait) {
            iovec vector{into, std::min(room, std::size_t{1} << 30)};
            ssize_t got;
            do {
                // Offset -1 reads at the descriptor's position, as read() does.
                got = ::preadv2(descriptor, &vector, 1, -1, RWF_NOWAIT);
            } while (got < 0 && errno == EINTR);
            if (got >= 0) {
                result.bytes = static_cast<std::size_t>(got);
                return true;
            }
            if (errno == EAGAIN) return false;
            if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) {
                result.error = {errno, std::generic_category()};
                return true;
            }
            canAskNotToWait = false;
        }
#endif
        result = input::readSome(descriptor, into, room);
        return true;
    }

    Descriptor descriptor;
    bool owned;
    bool regular;
    std::function<void()> beforeWait;
    [[maybe_unused]] bool canAskNotToWait = true;
#if defined(_WIN32)
    LineEndTranslator lineEnds;
#endif
};

OpenFailure failureOf(const std::error_code& error) { return {input::errorText(error), error}; }

} // namespace

std::unique_ptr<BlockInput> openFileInput(const std::string& name, OpenFailure& failure) {
    const input::OpenedFile opened = input::openForReading(name);
    if (!opened) {
        failure = failureOf(opened.error);
        return nullptr;
    }
    const bool regular = opened.status.kind == input::FileKind::Regular;
    return std::make_unique<DescriptorInput>(opened.descriptor, true, regular, std::function<void()>());
}

std::unique_ptr<BlockInput> openDescriptorInput(Descriptor descriptor, std::function<void()> beforeWait,
                                                OpenFailure& failure) {
    input::FileStatus status;
    std::error_code error = input::descriptorStatus(descriptor, status);
#if defined(_WIN32)
    // A handle that is open but will not tell its details (as Wine's standard
    // input from a file will not) is read as it comes.
    if (error && error != std::errc::bad_file_descriptor) error.clear();
#endif
    if (!error && status.kind == input::FileKind::Folder) error = std::make_error_code(std::errc::is_a_directory);
    if (error) {
        failure = failureOf(error);
        return nullptr;
    }
    const bool regular = status.kind == input::FileKind::Regular;
    return std::make_unique<DescriptorInput>(descriptor, false, regular, std::move(beforeWait));
}

} // namespace karvelo::detail
