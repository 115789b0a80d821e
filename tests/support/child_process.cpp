#include "child_process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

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

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void execChild(char* const* args, const char* workingDir, const Pipe& out, const Pipe& err) {
    if (chdir(workingDir) != 0 || dup2(out.write, STDOUT_FILENO) < 0 ||
        dup2(err.write, STDERR_FILENO) < 0)
        _exit(127);
    close(STDIN_FILENO);
    execv(args[0], args);
    _exit(127);
}

// Drains both pipes together, so that neither can fill up and stall the child.
void collect(int outFd, int errFd, ChildResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    char buffer[4096];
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

} // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::filesystem::path& workingDir) {
    if (argv.empty()) throw std::invalid_argument("runChild: no program");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    Pipe out;
    Pipe err;
    const pid_t pid = fork();
    if (pid < 0) throwErrno("fork");
    if (pid == 0) execChild(args.data(), workingDir.c_str(), out, err);

    close(out.write);
    close(err.write);
    ChildResult result;
    collect(out.read, err.read, result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throwErrno("waitpid");
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
