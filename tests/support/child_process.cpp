#include "child_process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throwErrno("pipe");
        read = fds[0];
        write = fds[1];
    }
};

// Standard input for the child: -1 for closed, else a descriptor to give it.
int childStdin(const ChildInput& input, std::optional<Pipe>& inputPipe) {
    switch (input.kind) {
    case ChildInput::Kind::Closed: return -1;
    case ChildInput::Kind::Empty: {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) throwErrno("open /dev/null");
        return fd;
    }
    case ChildInput::Kind::Bytes:
        inputPipe.emplace();
        if (input.bytes.size() > 4096) throw std::invalid_argument("runChild: input larger than a pipe holds");
        if (::write(inputPipe->write, input.bytes.data(), input.bytes.size()) !=
            static_cast<ssize_t>(input.bytes.size()))
            throwErrno("write to the child's input");
        close(inputPipe->write);
        return inputPipe->read;
    }
    return -1;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void execChild(char* const* args, const char* workingDir, int in, int out, const Pipe& err) {
    if (chdir(workingDir) != 0) _exit(127);
    if (out < 0) close(STDOUT_FILENO);
    else if (dup2(out, STDOUT_FILENO) < 0) _exit(127);
    if (dup2(err.write, STDERR_FILENO) < 0) _exit(127);
    if (in < 0) close(STDIN_FILENO);
    else if (dup2(in, STDIN_FILENO) < 0) _exit(127);
    execv(args[0], args);
    _exit(127);
}

// Drains both pipes together, so that neither can fill up and stall the child;
// a descriptor of -1 is left out.
void collect(int outFd, int errFd, ChildResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = (outFd >= 0) + (errFd >= 0);
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throwErrno("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

std::string drain(int fd) {
    std::string rest;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0) rest.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR) throwErrno("read the child's input");
    }
    return rest;
}

} // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::filesystem::path& workingDir,
                     const ChildInput& input, ChildOutput output) {
    if (argv.empty()) throw std::invalid_argument("runChild: no program");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::optional<Pipe> inputPipe;
    const int in = childStdin(input, inputPipe);
    Pipe out;
    Pipe err;
    int childOut = out.write;
    if (output == ChildOutput::ClosedPipe) close(out.read);
    if (output == ChildOutput::Closed) {
        childOut = -1;
        close(out.read);
        close(out.write);
    }
    if (output == ChildOutput::FullDevice) {
        childOut = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (childOut < 0) throwErrno("open /dev/full");
        close(out.read);
        close(out.write);
    }
    // The child's peak memory counts the pages it shares with this process
    // until it executes: hand back what earlier tests freed.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    const pid_t pid = fork();
    if (pid < 0) throwErrno("fork");
    if (pid == 0) execChild(args.data(), workingDir.c_str(), in, childOut, err);

    if (childOut >= 0) close(childOut);
    close(err.write);
    ChildResult result;
    if (output == ChildOutput::Captured) {
        collect(out.read, err.read, result);
    } else {
        collect(-1, err.read, result);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) throwErrno("wait4");
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakMemoryKiB = usage.ru_maxrss;
    if (inputPipe) result.unreadInput = drain(inputPipe->read);
    if (in >= 0) close(in);
    return result;
}
