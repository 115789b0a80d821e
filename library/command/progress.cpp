#include "progress.h"

#include "platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <exception>
#include <string>
#include <string_view>

namespace karvelo::tokenize {

namespace {

constexpr auto kFirstDraw = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr const char* kClearLine = "\r\x1b[K";

// Whether a progress line is on the screen, for the signal handler, which
// may take no lock.
std::atomic<bool> lineOnScreen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void clearAtSignal() {
    if (lineOnScreen.load()) platform::writeSome(platform::kStandardError, kClearLine, std::strlen(kClearLine));
}

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

} // namespace

StatusLine::StatusLine(FdWriter& errors, std::string_view program, const Progress& progress, Total total, bool shown)
    : errors(errors), program(program), progress(progress), total(std::move(total)) {
    if (!shown) return;
    // Without a thread to draw it there is no progress line, and nothing else
    // is lost.
    try {
        painter = std::thread([this] { run(); });
    } catch (const std::exception&) {
        return;
    }
    platform::onEndingSignal(clearAtSignal);
}

std::unique_lock<std::mutex> StatusLine::clearForOutput() {
    std::unique_lock lock(mutex);
    clear();
    return lock;
}

StatusLine::~StatusLine() { stop(); }

void StatusLine::message(const std::string& line) { writeLine({line}); }

void StatusLine::messageOfTheRun(const std::string& message) { writeLine({program, ": ", message}); }

// In one write, or with no memory to join them, a piece at a time.
void StatusLine::writeLine(std::initializer_list<std::string_view> pieces) {
    std::lock_guard lock(mutex);
    clear();
    try {
        std::string line;
        for (const std::string_view piece : pieces) line += piece;
        errors.write(line + "\n");
    } catch (const std::bad_alloc&) {
        for (const std::string_view piece : pieces) errors.write(piece);
        errors.write("\n");
    }
}

void StatusLine::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        clear();
    }
    stopped.notify_all();
    if (painter.joinable()) {
        painter.join();
        platform::restoreEndingSignals();
    }
}

void StatusLine::run() {
    std::unique_lock lock(mutex);
    if (stopped.wait_until(lock, start + kFirstDraw, [&] { return stopping; })) return;
    do {
        // Without the memory for a line, this drawing is left out.
        try {
            draw();
        } catch (const std::bad_alloc&) {
        }
    } while (!stopped.wait_for(lock, kRedrawEvery, [&] { return stopping; }));
}

void StatusLine::draw() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bytes = static_cast<double>(progress.bytesRead.load());
    std::string line = kClearLine;
    const std::uint64_t done = progress.inputsDone.load();
    const std::optional<std::size_t> inputs = total();
    line += program + ": " + std::to_string(done);
    if (inputs) line += " of " + std::to_string(*inputs);
    line += (inputs.value_or(done) == 1 ? " file, " : " files, ") + megabytes(bytes) + ", " +
            megabytes(bytes / seconds) + "/s";
    errors.write(line);
    drawn = true;
    lineOnScreen = true;
}

void StatusLine::clear() {
    if (drawn) errors.write(kClearLine);
    drawn = false;
    lineOnScreen = false;
}

} // namespace karvelo::tokenize
