// runChild on Windows: CreateProcess with the child's standard streams on
// pipes, both outputs drained at once by threads of their own.
#include "child_process.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

namespace {

// What a POSIX pipe holds, the most ChildInput::Bytes may put in before the child starts.
constexpr std::size_t kMostInput = 4096;

[[noreturn]] void throwLastError(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Closes its handle when it goes, unless released.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle = std::exchange(other.handle, nullptr);
        }
        return *this;
    }

    HANDLE get() const { return handle; }
    void reset() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        handle = nullptr;
    }

private:
    HANDLE handle = nullptr;
};

// A pipe whose child's end alone is inherited, so that each end sees the
// pipe end when the other side closes it.
struct Pipe {
    Handle read;
    Handle write;

    enum class ChildEnd { Read, Write };
    explicit Pipe(ChildEnd childEnd, DWORD size = 0) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherited, size)) throwLastError("CreatePipe");
        read = Handle(readEnd);
        write = Handle(writeEnd);
        const HANDLE parentEnd = childEnd == ChildEnd::Read ? writeEnd : readEnd;
        if (!SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0)) throwLastError("SetHandleInformation");
    }
};

// One argument as the C runtime's start-up splits a command line back into
// argv: always quoted (so that no wildcard in it is expanded), with a quote
// and the backslashes before a quote or before the closing quote escaped.
void appendQuoted(std::string& line, const std::string& arg) {
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
}

std::string commandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        appendQuoted(line, arg);
    }
    return line;
}

void writeAll(HANDLE pipe, const std::string& bytes) {
    DWORD written = 0;
    if (!WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        throwLastError("write to the child's input");
}

// Everything until the other end is closed. It runs on a thread of its own,
// so a failed read ends the text rather than throwing.
std::string readToEnd(HANDLE pipe) {
    std::string text;
    char buffer[65536];
    for (DWORD got = 0; ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0;) text.append(buffer, got);
    return text;
}

// Standard input for the child: null for closed, else a handle it inherits,
// owned by `nul` or by `inputPipe`. The parent keeps the pipe's read end, to
// collect what the child leaves.
HANDLE childStdin(const ChildInput& input, Handle& nul, std::optional<Pipe>& inputPipe) {
    switch (input.kind) {
    case ChildInput::Kind::Closed: return nullptr;
    case ChildInput::Kind::Empty: {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        nul = Handle(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                                 nullptr));
        if (nul.get() == INVALID_HANDLE_VALUE) throwLastError("open NUL");
        return nul.get();
    }
    case ChildInput::Kind::Bytes:
        if (input.bytes.size() > kMostInput) throw std::invalid_argument("runChild: input larger than a pipe holds");
        inputPipe.emplace(Pipe::ChildEnd::Read, static_cast<DWORD>(kMostInput));
        writeAll(inputPipe->write.get(), input.bytes);
        inputPipe->write.reset();
        return inputPipe->read.get();
    }
    return nullptr;
}

// The largest working set the child had. Wine gives a peak of 0 once the
// process has ended, so it is asked for while the child runs, every few
// milliseconds, each answer the peak so far.
class PeakMemory {
public:
    void sample(HANDLE process) {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process, &counters, sizeof counters))
            kib = std::max(kib, static_cast<long>(counters.PeakWorkingSetSize / 1024));
    }
    long kib = 0;
};

// The child has no console, so that a standard stream given as none stays
// closed (a console program would get the console's handle there instead).
// Wine, on a busy machine, now and then loses a new process before it has
// started (ERROR_INTERNAL_ERROR); it never ran, so it is started again.
PROCESS_INFORMATION startProcess(const std::string& program, std::string& line, const std::string& folder,
                                 STARTUPINFOA& startup) {
    constexpr int kAttempts = 3;
    PROCESS_INFORMATION child{};
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                           folder.c_str(), &startup, &child))
            return child;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts) throwLastError("CreateProcess " + program);
    }
}

} // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::filesystem::path& workingDir,
                     const ChildInput& input, ChildOutput output) {
    if (argv.empty()) throw std::invalid_argument("runChild: no program");
    if (output == ChildOutput::FullDevice) throw std::invalid_argument("runChild: Windows has no full device");
    // As execv does, a relative program path is taken from this process's
    // folder, not the child's.
    const std::string program = std::filesystem::absolute(argv[0]).string();
    std::string line = commandLine(argv);

    Handle nul;
    std::optional<Pipe> inputPipe;
    const HANDLE in = childStdin(input, nul, inputPipe);
    Pipe out(Pipe::ChildEnd::Write);
    Pipe err(Pipe::ChildEnd::Write);
    if (output == ChildOutput::ClosedPipe || output == ChildOutput::Closed) out.read.reset();
    if (output == ChildOutput::Closed) out.write.reset();

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out.write.get();
    startup.hStdError = err.write.get();
    const PROCESS_INFORMATION child = startProcess(program, line, workingDir.string(), startup);
    Handle process(child.hProcess);
    CloseHandle(child.hThread);
    nul.reset();
    out.write.reset();
    err.write.reset();

    ChildResult result;
    std::thread outReader;
    if (out.read.get() != nullptr)
        outReader = std::thread([&] { result.standardOutput = readToEnd(out.read.get()); });
    std::thread errReader([&] { result.standardError = readToEnd(err.read.get()); });
    PeakMemory peak;
    do peak.sample(process.get());
    while (WaitForSingleObject(process.get(), 5) == WAIT_TIMEOUT);
    peak.sample(process.get());
    if (outReader.joinable()) outReader.join();
    errReader.join();

    DWORD status = 0;
    if (!GetExitCodeProcess(process.get(), &status)) throwLastError("GetExitCodeProcess");
    result.exitStatus = static_cast<int>(status);
    result.peakMemoryKiB = peak.kib;
    if (inputPipe) result.unreadInput = readToEnd(inputPipe->read.get());
    return result;
}
