#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::tokenize {

// Writes to a file descriptor and remembers the first failure (a closed pipe,
// a full disk); writes after a failure are dropped.
class FdWriter {
public:
    explicit FdWriter(int fd) : fd(fd) {}
    void write(std::string_view bytes);
    bool failed() const { return error.load() != 0; }
    int failure() const { return error.load(); }

private:
    int fd;
    std::atomic<int> error{0};
};

// Lets several workers produce the output of numbered inputs at once while
// the bytes come out in input order, exactly as one worker would write them.
// The input whose turn it is writes straight through; the others hold at most
// `heldBytesPerInput` each and then wait for their turn, so memory stays
// bounded however large an input is.
class OrderedOutput {
public:
    OrderedOutput(FdWriter& out, FdWriter& errors, std::size_t inputs, std::size_t heldBytesPerInput);

    // Output of input `index`; returns false once writing has failed.
    bool write(std::size_t index, std::string_view bytes);

    // Input `index` is done; `message`, when not empty, goes to the error
    // stream as a line of its own, in input order too.
    void finish(std::size_t index, const std::string& message);

private:
    struct Held {
        std::string bytes;
        std::string message;
        bool finished = false;
    };
    void advance(std::unique_lock<std::mutex>& lock);

    FdWriter& out;
    FdWriter& errors;
    const std::size_t heldLimit;
    std::mutex mutex;
    std::condition_variable turnChanged;
    std::vector<Held> held;
    std::size_t turn = 0;
};

} // namespace karvelo::tokenize
