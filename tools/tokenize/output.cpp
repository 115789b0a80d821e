#include "output.h"

#include <cerrno>
#include <unistd.h>

namespace karvelo::tokenize {

void FdWriter::write(std::string_view bytes) {
    while (!bytes.empty() && !failed()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

OrderedOutput::OrderedOutput(FdWriter& out, FdWriter& errors, std::size_t inputs, std::size_t heldBytesPerInput)
    : out(out), errors(errors), heldLimit(heldBytesPerInput), held(inputs) {}

bool OrderedOutput::write(std::size_t index, std::string_view bytes) {
    std::unique_lock lock(mutex);
    turnChanged.wait(lock, [&] { return index == turn || held[index].bytes.size() + bytes.size() <= heldLimit; });
    if (index != turn) {
        held[index].bytes.append(bytes);
        return !out.failed();
    }
    // The turn moves on only when this input finishes, so the write needs no lock.
    lock.unlock();
    out.write(bytes);
    return !out.failed();
}

void OrderedOutput::finish(std::size_t index, const std::string& message) {
    std::unique_lock lock(mutex);
    held[index].message = message;
    held[index].finished = true;
    if (index == turn) advance(lock);
}

// Writes what finished inputs held, in order, and hands the turn to the first
// unfinished input, after writing what it holds so far.
void OrderedOutput::advance(std::unique_lock<std::mutex>&) {
    while (turn < held.size()) {
        Held& current = held[turn];
        out.write(current.bytes);
        std::string().swap(current.bytes);
        if (!current.finished) break;
        if (!current.message.empty()) errors.write(current.message + "\n");
        ++turn;
    }
    turnChanged.notify_all();
}

} // namespace karvelo::tokenize
