#pragma once

// A browser driven through the DevTools protocol on a pipe (POSIX only): the
// browser reads commands on its descriptor 3 and writes answers and events on
// 4, each a JSON message ended by a NUL. Here both are one end of a socket
// pair, so that writing to a browser that has gone fails rather than raising
// SIGPIPE. Enough for the tests to load a page, run script in it and move
// and click the mouse as a user would.

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

class DevToolsPipe {
public:
    // Starts `argv` (the browser and its options, --remote-debugging-pipe
    // added here) with its output discarded, and attaches to its first page.
    explicit DevToolsPipe(std::vector<std::string> argv, std::chrono::milliseconds patience = std::chrono::seconds(30))
        : patience(patience) {
        argv.push_back("--remote-debugging-pipe");
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        pid = fork();
        if (pid < 0) fail("fork");
        if (pid == 0) {
            // Out of the way of 3 and 4 first, in case the end is one of them.
            const int end = fcntl(ends[1], F_DUPFD, 10);
            const int null = ::open("/dev/null", O_RDWR);
            if (end < 0 || null < 0 || dup2(end, 3) < 0 || dup2(end, 4) < 0 || dup2(null, 0) < 0 ||
                dup2(null, 1) < 0 || dup2(null, 2) < 0)
                _exit(127);
            execv(args[0], args.data());
            _exit(127);
        }
        close(ends[1]);
        fd = ends[0];
        std::string page;
        const nlohmann::json targets = call("Target.getTargets");
        for (const nlohmann::json& target : targets["targetInfos"])
            if (target["type"] == "page") page = target["targetId"];
        if (page.empty()) page = call("Target.createTarget", {{"url", "about:blank"}})["targetId"];
        session = call("Target.attachToTarget", {{"targetId", page}, {"flatten", true}})["sessionId"];
    }

    ~DevToolsPipe() {
        if (fd >= 0) {
            const std::string close = nlohmann::json{{"id", ++lastId}, {"method", "Browser.close"}}.dump() + '\0';
            [[maybe_unused]] const ssize_t sent = send(fd, close.data(), close.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
        if (pid > 0) {
            // Browser.close ends it; a browser that hangs is not left behind.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                usleep(20000);
            }
        }
    }

    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    // Sends a command to the page (or, with `toBrowser`, to the browser) and
    // returns its result; an error answer throws with the browser's message.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        bool toBrowser = false) {
        nlohmann::json message = {{"id", ++lastId}, {"method", method}, {"params", params}};
        if (!session.empty() && !toBrowser) message["sessionId"] = session;
        const std::string bytes = message.dump() + '\0';
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR) fail("write to the browser");
            if (n > 0) done += static_cast<std::size_t>(n);
        }
        for (;;) {
            const nlohmann::json answer = nextMessage();
            if (!answer.contains("id") || answer["id"] != lastId) continue; // an event, or an older answer
            if (answer.contains("error")) throw std::runtime_error(method + ": " + answer["error"].dump());
            return answer["result"];
        }
    }

    // The value of a script expression, awaited when it is a promise; a
    // script that throws throws here with its message.
    nlohmann::json evaluate(const std::string& expression) {
        const nlohmann::json result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true},
                                                                {"awaitPromise", true}});
        if (result.contains("exceptionDetails")) throw std::runtime_error(expression + ": " + result["exceptionDetails"].dump());
        return result["result"].contains("value") ? result["result"]["value"] : nlohmann::json();
    }

    // Opens `url` and waits until it has loaded.
    void open(const std::string& url) {
        call("Page.navigate", {{"url", url}});
        evaluate("new Promise(done => { const check = () => document.readyState === 'complete' ? done() : "
                 "setTimeout(check, 20); check(); })");
    }

    // The mouse: "mouseMoved", or a click ("mousePressed" then "mouseReleased").
    void moveMouse(double x, double y) { mouse("mouseMoved", x, y); }
    void click(double x, double y) {
        mouse("mouseMoved", x, y);
        mouse("mousePressed", x, y);
        mouse("mouseReleased", x, y);
    }

private:
    [[noreturn]] static void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

    void mouse(const std::string& type, double x, double y) {
        nlohmann::json event = {{"type", type}, {"x", x}, {"y", y}};
        if (type != "mouseMoved") event.update({{"button", "left"}, {"clickCount", 1}});
        call("Input.dispatchMouseEvent", event);
    }

    nlohmann::json nextMessage() {
        const auto until = std::chrono::steady_clock::now() + patience;
        for (std::size_t end; (end = received.find('\0')) == std::string::npos;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready = {fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0)
                throw std::runtime_error("the browser has not answered in " + std::to_string(patience.count()) + " ms");
            char buffer[65536];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n == 0) throw std::runtime_error("the browser closed its pipe");
            if (n < 0 && errno != EINTR) fail("read from the browser");
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t end = received.find('\0');
        nlohmann::json message = nlohmann::json::parse(received.substr(0, end));
        received.erase(0, end + 1);
        return message;
    }

    std::chrono::milliseconds patience;
    pid_t pid = -1;
    int fd = -1; // our end of the socket pair
    int lastId = 0;
    std::string session;
    std::string received;
};
