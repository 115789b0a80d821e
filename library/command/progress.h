#pragma once

#include "output.h"
#include "report.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace karvelo::tokenize {

// Standard error as the run's messages and, when asked, a one-line progress
// ("files done of total, bytes, MB/s"; the total once the listing is done)
// that appears once the run has lasted a second, is redrawn at most ten times
// a second and goes before each message, before output that shares its
// terminal, at the end and at a signal that ends the run.
class StatusLine final : public SharedTerminal {
public:
    using Total = std::function<std::optional<std::size_t>()>; // the number of inputs, once known

    // `program` names the run in the progress line, as in its messages.
    StatusLine(FdWriter& errors, std::string_view program, const Progress& progress, Total total, bool shown);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Writes `line` and a newline, on a line of its own.
    void message(const std::string& line);
    // Writes a message of the run's about an input: the program's name,
    // `message` and a newline, on a line of its own; with no memory to spare
    // for the whole line, in pieces, so that none of it is lost.
    void messageOfTheRun(const std::string& message);

    // Clears the progress for good.
    void stop();

    // Whether the progress line is drawn: asked for, and its thread started.
    bool shown() const { return painter.joinable(); }

    std::unique_lock<std::mutex> clearForOutput() override;

private:
    void writeLine(std::initializer_list<std::string_view> pieces);
    void run();
    void draw();
    void clear();

    FdWriter& errors;
    const std::string program;
    const Progress& progress;
    const Total total;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    bool drawn = false;
    std::thread painter;
};

} // namespace karvelo::tokenize
