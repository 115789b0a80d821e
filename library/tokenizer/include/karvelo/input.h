#pragma once

#include <karvelo/detail/require_cxx20.h>
#if KARVELO_DETAIL_HAS_CXX20

// The reading of files and descriptors that the tokenizer does, for callers
// that open and read files of their own the same way: what a file is, its
// opening (a folder refused), reads made again when a signal interrupts them,
// the whole of a descriptor, which names mean standard input, and a hook
// around a read that would wait.

#include <karvelo/tokenizer.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace karvelo::input {

enum class FileKind { Regular, Folder, Other };

// Which file a name or a descriptor leads to, whatever name reached it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0; // on Windows the file's index on its volume
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    FileId id;
    std::int64_t size = 0; // for a Regular file
    // When the bytes (modified) and the file's own record (changed) were
    // last written, in the system's ticks; Windows keeps one time for both.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

// The status of what `path` names, after links; with `isLink`, whether the
// name itself is a symbolic link (or a junction), which costs a look-up more.
std::error_code pathStatus(const std::string& path, FileStatus& status, bool* isLink = nullptr);

// The status of an open descriptor.
std::error_code descriptorStatus(Descriptor descriptor, FileStatus& status);

// A file opened for reading, with its status as it was at the opening.
struct OpenedFile {
    Descriptor descriptor{};
    FileStatus status;
    std::error_code error; // why it did not open; then there is no descriptor
    explicit operator bool() const { return !error; }
};

// Opens `path` to read its bytes as they are, and looks at what it is: a
// folder is refused (std::errc::is_a_directory) and closed again. A FIFO
// keeps this waiting for a writer. The caller closes the descriptor.
OpenedFile openForReading(const std::string& path);

void closeDescriptor(Descriptor descriptor);

// What a read gave: its bytes, and the system's error if it failed (after
// the bytes it did give, for the reads that loop).
struct ReadResult {
    std::size_t bytes = 0;
    std::error_code error;
};

// Reads up to `room` bytes, what the descriptor has, waiting for some when
// it has none; 0 bytes at the end. A read that a signal interrupts is made
// again, so an error is never EINTR.
ReadResult readSome(Descriptor descriptor, char* into, std::size_t room);

// Reads up to `room` bytes at `offset` of a regular file, leaving the
// descriptor's position where it was.
ReadResult readAt(Descriptor descriptor, char* into, std::size_t room, std::int64_t offset);

// Reads until `room` bytes or the end, or once `enough` have come, as text:
// on Windows each CR LF becomes LF, as the tokenizer reads text, so fewer
// bytes may come. A regular file of a known size is read whole by one read
// of a byte more than its size, with `enough` its size: that read meets the
// end, and a file that grew meanwhile gives that byte.
ReadResult readFull(Descriptor descriptor, char* into, std::size_t room, std::size_t enough = std::size_t(-1));

// Appends the rest of the descriptor to `text`, as text as readFull reads
// it; what came before a failed read stays appended.
std::error_code readRest(Descriptor descriptor, std::string& text);

// An entry of a folder, with what the listing said of it, which spares a
// walk the status of every file.
struct FolderEntry {
    std::string name;
    bool plainFile = false; // a regular file, and not a link; false when the system did not say
};

// The entries of `folder` but "." and "..", in the order the system gives
// them; on a failure, `failedStep` says which step failed: "open" or "read".
std::error_code listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& failedStep);

// The system's words for `error`, as strerror() gives them, without the line
// end and full stop Windows puts after its own.
std::string errorText(const std::error_code& error);

// Whether a read would return at once: always for a regular file, for a pipe
// or a terminal only when it holds bytes or has ended.
bool readyToRead(Descriptor descriptor);

// Whether `name` names standard input: "-", "/dev/stdin", "/dev/fd/0" and
// "/proc/self/fd/0".
bool namesStandardInput(std::string_view name);

// Runs a read that would wait: for a pipe or a terminal with nothing ready,
// or a regular file whose bytes are not in memory where the system can say
// so (Linux's RWF_NOWAIT). It calls `read` once, which does the read and
// throws nothing; a caller's interpreter can let other threads run meanwhile.
using AroundWait = std::function<void(const std::function<void()>& read)>;

// Sets `around` for the tokenizer's reads of files and descriptors on this
// thread while the object lives, and puts back the one before it then.
class WaitHook {
public:
    explicit WaitHook(const AroundWait& around);
    ~WaitHook();
    WaitHook(const WaitHook&) = delete;
    WaitHook& operator=(const WaitHook&) = delete;

    // The hook this thread's reads run within, or null.
    static const AroundWait* current();

private:
    const AroundWait* previous;
};

} // namespace karvelo::input

#endif // KARVELO_DETAIL_HAS_CXX20
