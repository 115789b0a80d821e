#include "output.h"

#include <cerrno>
#include <unistd.h>

namespace karvelo::tokenize {

namespace {

// Enough written pieces to reuse for workers that wait in turn, not so many
// that they keep the memory of a long wait.
constexpr std::size_t kMostSpares = 64;

} // namespace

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

OrderedOutput::OrderedOutput(FdWriter& out, MessageWriter messages, std::size_t heldBytes)
    : out(out), messages(std::move(messages)), heldLimit(heldBytes) {}

OrderedOutput::Held& OrderedOutput::slot(std::size_t index) {
    if (index >= held.size()) held.resize(index + 1);
    return held[index];
}

bool OrderedOutput::write(std::size_t index, std::string& piece) {
    std::unique_lock lock(mutex);
    turnChanged.wait(lock, [&] { return index == turn || heldBytes + piece.capacity() <= heldLimit || out.failed(); });
    if (index != turn) {
        // The piece moves, so that the copy is not made under the lock; the
        // worker goes on in a written piece's room, so that held output does
        // not cost fresh pages each piece.
        heldBytes += piece.capacity();
        slot(index).pieces.push_back(std::move(piece));
        piece = std::string();
        if (!spare.empty()) {
            piece.swap(spare.back());
            spare.pop_back();
        }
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
    Held& done = slot(index);
    done.message = message;
    done.finished = true;
    if (index == turn) advance();
}

// Writes what finished inputs held, in order, and hands the turn to the first
// unfinished input, after writing what it holds so far.
void OrderedOutput::advance() {
    while (turn < held.size()) {
        Held& current = held[turn];
        for (std::string& piece : current.pieces) {
            out.write(piece);
            heldBytes -= piece.capacity();
            piece.clear();
            if (spare.size() < kMostSpares) spare.push_back(std::move(piece));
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
