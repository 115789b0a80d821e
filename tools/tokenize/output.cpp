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

OrderedOutput::OrderedOutput(FdWriter& out, MessageWriter messages, std::size_t inputs, std::size_t heldBytes)
    : out(out), messages(std::move(messages)), heldLimit(heldBytes), held(inputs) {}

bool OrderedOutput::write(std::size_t index, std::string& piece) {
    std::unique_lock lock(mutex);
    turnChanged.wait(lock, [&] { return index == turn || heldBytes + piece.size() <= heldLimit || out.failed(); });
    if (index != turn) {
        // The piece moves, so that the copy is not made under the lock; the
        // worker's next piece starts with the same room.
        const std::size_t room = piece.capacity();
        heldBytes += piece.size();
        held[index].pieces.push_back(std::move(piece));
        piece = std::string();
        lock.unlock();
        piece.reserve(room);
        return !out.failed();
    }
    // The turn moves on only when this input finishes, so the write needs no lock.
    lock.unlock();
    out.write(piece);
    piece.clear();
    return !out.failed();
}

void OrderedOutput::finish(std::size_t index, const std::string& message) {
    std::unique_lock lock(mutex);
    held[index].message = message;
    held[index].finished = true;
    if (index == turn) advance();
}

// Writes what finished inputs held, in order, and hands the turn to the first
// unfinished input, after writing what it holds so far.
void OrderedOutput::advance() {
    while (turn < held.size()) {
        Held& current = held[turn];
        for (const std::string& piece : current.pieces) {
            out.write(piece);
            heldBytes -= piece.size();
        }
        std::vector<std::string>().swap(current.pieces);
        if (!current.finished) break;
        if (!current.message.empty() && !out.failed()) {
            messages(current.message);
            messagesWritten = true;
        }
        ++turn;
    }
    turnChanged.notify_all();
}

} // namespace karvelo::tokenize
