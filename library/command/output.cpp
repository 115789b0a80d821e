#include "output.h"

#include "platform.h"

#include <cerrno>
#include <new>

namespace karvelo::tokenize {

namespace {

// Enough written pieces to reuse for workers that wait in turn, not so many
// that they keep the memory of a long wait.
constexpr std::size_t kMostSpares = 64;

// Bytes gathered before they go out in one write.
constexpr std::size_t kGatherSize = 64 * 1024;

// Inputs admitted at once: far more than the workers, so that many small
// inputs behind a slow one seldom wait, in a few hundred KiB.
constexpr std::size_t kInputsInFlight = 4096;

} // namespace

void FdWriter::write(std::string_view bytes) {
    if (!gathering) return writeOut(bytes);
    if (gathered.size() + bytes.size() > kGatherSize) flush();
    if (bytes.size() >= kGatherSize) return writeOut(bytes);
    try {
        gathered += bytes;
    } catch (const std::bad_alloc&) {
        // Out of memory the bytes go out as they are, in order still.
        flush();
        writeOut(bytes);
    }
}

void FdWriter::flush() {
    writeOut(gathered);
    gathered.clear();
}

void FdWriter::writeOut(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock<std::mutex> aside;
    if (SharedTerminal* other = sharer.load()) aside = other->clearForOutput();
    while (!bytes.empty() && !failed()) {
        const long long n = platform::writeSome(fd, bytes.data(), bytes.size());
        if (n < 0) {
            error = errno;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

OrderedOutput::OrderedOutput(FdWriter& out, MessageWriter messages, std::size_t heldBytes)
    : out(out), messages(std::move(messages)), heldLimit(heldBytes), held(kInputsInFlight) {
    spare.reserve(kMostSpares);
}

void OrderedOutput::admit(std::size_t index) {
    std::unique_lock lock(mutex);
    turnChanged.wait(lock, [&] { return index < turn + held.size(); });
    Held& admitted = slot(index);
    admitted.index = index;
    admitted.admitted = true;
}

bool OrderedOutput::write(std::size_t index, std::string& piece, bool now) {
    // No drain can start before this input finishes, and the turn moves on
    // only then, so the input whose turn it is writes without the lock.
    if (direct.load(std::memory_order_acquire) == index) return writeThrough(piece, now);
    std::unique_lock lock(mutex);
    turnChanged.wait(lock, [&] { return index == turn || heldBytes + piece.capacity() <= heldLimit || out.failed(); });
    if (index != turn || draining) return holdOrWait(lock, index, piece);
    direct.store(index, std::memory_order_release);
    lock.unlock();
    return writeThrough(piece, now);
}

// The piece moves, so that the copy is not made under the lock; the worker
// goes on in a written piece's room, so that held output does not cost fresh
// pages each piece. A piece there is no memory to hold waits for its turn.
bool OrderedOutput::holdOrWait(std::unique_lock<std::mutex>& lock, std::size_t index, std::string& piece) {
    try {
        slot(index).pieces.push_back(std::move(piece));
    } catch (const std::bad_alloc&) {
        turnChanged.wait(lock, [&] { return (index == turn && !draining) || out.failed(); });
        if (out.failed()) return false;
        direct.store(index, std::memory_order_release);
        lock.unlock();
        return writeThrough(piece, false);
    }
    heldBytes += slot(index).pieces.back().capacity();
    piece = std::string();
    if (!spare.empty()) {
        piece.swap(spare.back());
        spare.pop_back();
    }
    return !out.failed();
}

bool OrderedOutput::writeThrough(std::string& piece, bool now) {
    out.write(piece);
    if (now) out.flush();
    piece.clear();
    return !out.failed();
}

void OrderedOutput::finish(std::size_t index, std::string message) {
    std::unique_lock lock(mutex);
    Held& done = slot(index);
    done.message = std::move(message);
    done.finished = true;
    // While another thread drains, that thread comes to this input.
    if (index == turn && !draining) drain(lock);
}

// Writes what finished inputs held, in order, and hands the turn to the first
// unfinished input once what it holds so far is written. The writes happen
// outside the lock, so that the workers go on meanwhile; the one draining
// thread keeps the order, and an input whose turn comes during the drain
// holds its pieces until the drain is past them.
void OrderedOutput::drain(std::unique_lock<std::mutex>& lock) {
    draining = true;
    direct.store(kNobody, std::memory_order_release);
    for (;;) {
        Held& current = slot(turn);
        if (!current.admitted || current.index != turn) break;
        if (!current.pieces.empty()) {
            std::vector<std::string> pieces;
            pieces.swap(current.pieces);
            lock.unlock();
            for (const std::string& piece : pieces) out.write(piece);
            lock.lock();
            for (std::string& piece : pieces) {
                heldBytes -= piece.capacity();
                piece.clear();
                if (spare.size() < kMostSpares) spare.push_back(std::move(piece));
            }
            turnChanged.notify_all();
            // The pieces not kept are freed outside the lock.
            lock.unlock();
            pieces.clear();
            lock.lock();
            continue; // the input may have held more meanwhile
        }
        if (!current.finished) {
            direct.store(turn, std::memory_order_release);
            break;
        }
        if (!current.message.empty() && !out.failed()) {
            const std::string message = std::move(current.message);
            lock.unlock();
            out.flush();
            messages(message);
            lock.lock();
            messagesWritten = true;
        }
        current.message.clear();
        current.admitted = false;
        current.finished = false;
        ++turn;
        turnChanged.notify_all();
    }
    draining = false;
    // A piece that waits for its turn waits for the drain to end, too.
    turnChanged.notify_all();
}

} // namespace karvelo::tokenize
