#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::tokenize {

// What must step aside before output reaches a terminal that it shares with
// it, as the progress line must: the lock it returns keeps it away until the
// write is done.
class SharedTerminal {
public:
    virtual std::unique_lock<std::mutex> clearForOutput() = 0;

protected:
    ~SharedTerminal() = default;
};

// Writes to a file descriptor and remembers the first failure (a closed pipe,
// a full disk); writes after a failure are dropped. Once told to gather, it
// passes bytes on in blocks of 64 KiB, so that many small inputs' lines cost
// a write each block rather than each input, until flush(). One thread
// writes at a time.
class FdWriter {
public:
    explicit FdWriter(int fd) : fd(fd) {}
    void write(std::string_view bytes);
    void flush();
    void gather() { gathering = true; }
    // A failure shows once the bytes are flushed.
    bool failed() const { return error.load() != 0; }
    int failure() const { return error.load(); }

    // Each write to the system from now on first makes `other` step aside
    // (none: no more).
    void stepAsideFor(SharedTerminal* other) { sharer = other; }

private:
    void writeOut(std::string_view bytes);

    int fd;
    bool gathering = false;
    std::string gathered;
    std::atomic<int> error{0};
    std::atomic<SharedTerminal*> sharer{nullptr};
};

// Lets several workers produce the output of numbered inputs at once while
// the bytes come out in input order, exactly as one worker would write them.
// The input whose turn it is writes straight through; the others keep their
// pieces until their turn, all together at most `heldBytes` (a piece that
// would pass it waits), so memory stays bounded however large an input is.
// Once the output has failed, nothing more is written, messages neither.
//
// Running out of memory loses nothing here: what an input's end needs is
// made before any input starts, and a piece that cannot be held waits for
// its turn and is written through.
class OrderedOutput {
public:
    using MessageWriter = std::function<void(const std::string& line)>;

    OrderedOutput(FdWriter& out, MessageWriter messages, std::size_t heldBytes);

    // Input `index` is about to start: waits until it is within the inputs
    // the output keeps track of at once, counted from the one whose turn it
    // is. Called once an input, in the order of the indexes taken.
    void admit(std::size_t index);

    // Output of input `index`, taken from `piece`, which is left empty, and
    // with `now` written through to the system when it is the input's turn
    // (the input is about to wait); returns false once writing has failed.
    bool write(std::size_t index, std::string& piece, bool now = false);

    // Input `index` is done; `message`, when not empty, goes to the message
    // writer as a line of its own, in input order too, after the output
    // before it has been written. Allocates nothing.
    void finish(std::size_t index, std::string message);

    bool failed() const { return out.failed(); }
    bool wroteMessages() const { return messagesWritten.load(); }

private:
    struct Held {
        std::vector<std::string> pieces;
        std::string message;
        std::size_t index = 0;
        bool admitted = false;
        bool finished = false;
    };
    Held& slot(std::size_t index) { return held[index % held.size()]; }
    bool writeThrough(std::string& piece, bool now);
    bool holdOrWait(std::unique_lock<std::mutex>& lock, std::size_t index, std::string& piece);
    void drain(std::unique_lock<std::mutex>& lock);

    FdWriter& out;
    MessageWriter messages;
    const std::size_t heldLimit;
    std::mutex mutex;
    std::condition_variable turnChanged;
    std::vector<Held> held;         // a ring of the inputs admitted and not yet passed
    std::vector<std::string> spare; // written pieces, kept for their room
    std::size_t heldBytes = 0;
    std::size_t turn = 0;
    bool draining = false; // a thread writes held pieces, outside the lock
    // The input that writes straight through without the lock, if any.
    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
    std::atomic<std::size_t> direct{kNobody};
    std::atomic<bool> messagesWritten{false};
};

} // namespace karvelo::tokenize
