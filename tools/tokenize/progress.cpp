/*
 * Keeps one line of progress up to date on the error stream while other threads work, and fits
 * messages in between. The painter thread draws, while message and stop erase the line first; the
 * mutex keeps their writes from mixing, and `drawn` tells whether there is a line to erase.
 */
#include "progress.h"

#include <cstdio>

namespace karvelo::tokenize {

namespace {

constexpr auto kFirstDraw = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr const char* kClearLine = "\r\x1b[K";

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

} // namespace

StatusLine::StatusLine(FdWriter& errors, const Progress& progress, Total total, bool shown)
    : errors(errors), progress(progress), total(std::move(total)) {
    if (shown) painter = std::thread([this] { run(); });
}

StatusLine::~StatusLine() { stop(); }

void StatusLine::message(const std::string& line) {
    std::lock_guard lock(mutex);
    clear();
    errors.write(line + "\n");
}

void StatusLine::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        clear();
    }
    stopped.notify_all();
    // Joined after the lock is released, because run needs the mutex to wake and return. A second
    // call finds nothing to join.
    if (painter.joinable()) painter.join();
}

void StatusLine::run() {
    std::unique_lock lock(mutex);
    // A run that stops within the first second never shows the line.
    if (stopped.wait_until(lock, start + kFirstDraw, [&] { return stopping; })) return;
    do {
        draw();
    } while (!stopped.wait_for(lock, kRedrawEvery, [&] { return stopping; }));
}

void StatusLine::draw() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bytes = static_cast<double>(progress.bytesRead.load());
    std::string line = kClearLine;
    const std::uint64_t done = progress.inputsDone.load();
    const std::optional<std::size_t> inputs = total();
    line += "karvelo-tokenize: " + std::to_string(done);
    if (inputs) line += " of " + std::to_string(*inputs);
    // Without a known total the count done picks the word: "1 file", but "1 of 3 files".
    line += (inputs.value_or(done) == 1 ? " file, " : " files, ") + megabytes(bytes) + ", " +
            megabytes(bytes / seconds) + "/s";
    errors.write(line);
    drawn = true;
}

void StatusLine::clear() {
    if (drawn) errors.write(kClearLine);
    drawn = false;
}

} // namespace karvelo::tokenize
