// karvelo-tokenize while it runs: output from a pipe that pauses, colour and
// progress on a terminal, and the HTML page as a browser draws it.

#include "support/child_process.h"
#include "support/devtools_pipe.h"
#include "support/html_page.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kProgram = KARVELO_TOKENIZE_PATH;

// Long enough for a loaded machine; the tests wait this long only when they fail.
constexpr auto kPatience = 30s;

void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// The two ends of a new pseudo-terminal.
struct Terminal {
    int master = -1;
    int slave = -1;
    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throwErrno("posix_openpt");
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) throwErrno("open the terminal's slave");
    }
};

int pipeEnds(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) throwErrno("pipe");
    return 0;
}

// A child whose standard input this test writes while it runs, and whose
// standard output and error are pipes or a pseudo-terminal.
class LiveChild {
public:
    struct Setup {
        bool outputOnTerminal = false;
        bool errorOnTerminal = false;
        std::vector<std::string> environment; // "NAME=VALUE" added; "NAME" alone removed
        bool inputOnTerminal = false;         // what send() sends is typed on the terminal
    };

    LiveChild(std::vector<std::string> args, const std::filesystem::path& workingDir, const Setup& setup) {
        args.insert(args.begin(), kProgram);
        int input[2], output[2], error[2];
        pipeEnds(input);
        Terminal terminal;
        int childOut = terminal.slave, childErr = terminal.slave;
        if (!setup.outputOnTerminal) childOut = (pipeEnds(output), output[1]);
        if (!setup.errorOnTerminal) childErr = (pipeEnds(error), error[1]);
        std::vector<std::string> environment = environmentWith(setup.environment);
        std::vector<char*> argv, envp;
        for (std::string& arg : args) argv.push_back(arg.data());
        for (std::string& entry : environment) envp.push_back(entry.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        pid = fork();
        if (pid < 0) throwErrno("fork");
        if (pid == 0) {
            if (chdir(workingDir.c_str()) != 0 || dup2(setup.inputOnTerminal ? terminal.slave : input[0], 0) < 0 ||
                dup2(childOut, 1) < 0 ||
                dup2(childErr, 2) < 0)
                _exit(127);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(input[0]);
        inputFd = input[1];
        if (setup.inputOnTerminal) {
            close(inputFd);
            inputFd = dup(terminal.master);
        }
        close(terminal.slave);
        if (setup.outputOnTerminal) outFd = terminal.master;
        else close(output[1]), outFd = output[0];
        if (setup.errorOnTerminal) errFd = terminal.master;
        else close(error[1]), errFd = error[0];
        if (!setup.outputOnTerminal && !setup.errorOnTerminal) close(terminal.master);
        if (outFd == errFd) errFd = -1; // both on the terminal: all of it counts as output
    }

    ~LiveChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
    }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(inputFd, bytes.data(), bytes.size());
            if (n < 0 && errno != EINTR) throwErrno("write to the child");
            if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void signal(int number) { kill(pid, number); }

    void closeInput() {
        if (inputFd >= 0) close(inputFd);
        inputFd = -1;
    }

    // Collects what the child writes until `done` holds for its standard
    // output and error, or until `bound` has passed; says whether it held.
    bool waitFor(const std::function<bool(const std::string& out, const std::string& err)>& done,
                 std::chrono::steady_clock::duration bound = kPatience) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!done(out, err)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left <= 0ms || (outFd < 0 && errFd < 0)) return done(out, err);
            readSome(static_cast<int>(left.count()));
        }
        return true;
    }

    // Ends the input, collects the rest and returns the exit status.
    int finish() {
        closeInput();
        while (outFd >= 0 || errFd >= 0) readSome(-1);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) throwErrno("waitpid");
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out;
    std::string err;

private:
    static std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
        std::vector<std::string> result;
        const auto named = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string current = *entry;
            bool changed = false;
            for (const std::string& change : changes) changed = changed || named(change) == named(current);
            if (!changed) result.push_back(current);
        }
        for (const std::string& change : changes)
            if (change.find('=') != std::string::npos) result.push_back(change);
        return result;
    }

    // Waits up to `milliseconds` (-1: for ever) and reads what is there. A
    // terminal's master reads EIO once the child has closed its end.
    void readSome(int milliseconds) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 2, milliseconds) < 0) {
            if (errno == EINTR) return;
            throwErrno("poll");
        }
        std::string* sinks[2] = {&out, &err};
        int* owners[2] = {&outFd, &errFd};
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                *owners[i] = -1;
            }
        }
    }

    pid_t pid = -1;
    int inputFd = -1;
    int outFd = -1;
    int errFd = -1;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TokenizeLive : public testing::Test {
protected:
    TempDir dir;
};

// What came from a pipe is written before the command waits for more, in
// every format; the test sends the rest only once it has seen the first part.
TEST_F(TokenizeLive, OutputComesBeforeTheInputPauses) {
    struct Case {
        const char* format;
        std::string firstPart;
        std::string secondPart;
    };
    const Case cases[] = {
        {"--format=text", "<stdin>:1:3: word b\n", "<stdin>:2:1: word c\n"},
        {"--format=json", R"("column":3,"offset":2,"kind":"word","text":"b"})", R"("text":"c"})"},
        {"--format=html", "<w title=2>b</w>", "<w title=4>c</w>"},
    };
    for (const Case& c : cases) {
        LiveChild child({c.format}, dir.path(), {});
        child.send("a b\n");
        EXPECT_TRUE(child.waitFor([&](const std::string& out, const std::string&) { return contains(out, c.firstPart); }))
            << c.format << ": after " << kPatience.count() << " s the output is '" << child.out << "'";
        EXPECT_FALSE(contains(child.out, c.secondPart)) << c.format;
        child.send("c\n");
        EXPECT_EQ(child.finish(), 0) << c.format << child.err;
        EXPECT_TRUE(contains(child.out, c.secondPart)) << c.format << ": " << child.out;
    }
}

// The kind is coloured when standard output is a terminal, unless NO_COLOR
// or --color=never says not to; never in a pipe unless --color=always.
TEST_F(TokenizeLive, ColourOnATerminalOnly) {
    dir.write("c.c", "x;");
    const std::string coloured = "c.c:1:1: \x1b[36mword\x1b[0m x";
    struct Case {
        std::vector<std::string> args;
        bool onTerminal;
        std::vector<std::string> environment;
        bool colour;
    };
    const Case cases[] = {
        {{"c.c"}, true, {"NO_COLOR"}, true},
        {{"c.c"}, true, {"NO_COLOR="}, true},
        {{"c.c"}, true, {"NO_COLOR=1"}, false},
        {{"c.c"}, true, {"NO_COLOR", "TERM=dumb"}, false},
        {{"--color=always", "c.c"}, true, {"NO_COLOR", "TERM=dumb"}, true},
        {{"--color=never", "c.c"}, true, {"NO_COLOR"}, false},
        {{"--color=always", "c.c"}, true, {"NO_COLOR=1"}, true},
        {{"c.c"}, false, {"NO_COLOR"}, false},
        {{"--color=auto", "c.c"}, false, {"NO_COLOR"}, false},
        {{"--color=always", "c.c"}, false, {"NO_COLOR"}, true},
        {{"--color=always", "--format=json", "c.c"}, false, {"NO_COLOR"}, false},
    };
    for (const Case& c : cases) {
        LiveChild child(c.args, dir.path(), {c.onTerminal, false, c.environment});
        EXPECT_EQ(child.finish(), 0) << c.args[0];
        EXPECT_EQ(contains(child.out, coloured), c.colour) << c.args[0] << " " << c.environment[0] << ": " << child.out;
        if (!c.colour) {
            EXPECT_FALSE(contains(child.out, "\x1b")) << c.args[0] << ": " << child.out;
        }
    }
}

// After a second a line of progress appears on a terminal, and goes at the
// end; --no-progress keeps it away, --progress shows it anywhere.
TEST_F(TokenizeLive, ProgressOnATerminalAfterASecond) {
    const auto progressShown = [](const std::string&, const std::string& err) {
        return contains(err, "karvelo-tokenize: 0 of 1 file, ");
    };
    for (const bool onTerminal : {true, false}) {
        LiveChild child(onTerminal ? std::vector<std::string>{} : std::vector<std::string>{"--progress"}, dir.path(),
                        {false, onTerminal, {}});
        child.send("a b\n");
        EXPECT_TRUE(child.waitFor(progressShown)) << "after " << kPatience.count() << " s: '" << child.err << "'";
        EXPECT_EQ(child.finish(), 0);
        EXPECT_TRUE(child.err.starts_with("\r\x1b[Kkarvelo-tokenize: 0 of 1 file, ")) << child.err;
        EXPECT_TRUE(child.err.ends_with("/s\r\x1b[K")) << "cleared at the end: " << child.err;
        EXPECT_EQ(child.out, "<stdin>:1:1: word a\n<stdin>:1:3: word b\n<stdin>:1:4: newline \\n\n");
    }
    LiveChild quiet({"--no-progress"}, dir.path(), {false, true, {}});
    quiet.send("a\n");
    EXPECT_FALSE(quiet.waitFor(progressShown, 1500ms)) << quiet.err;
    EXPECT_EQ(quiet.finish(), 0);
    EXPECT_EQ(quiet.err, "");
}

// By default the progress line goes only where nothing else shows between
// its drawings: not to a terminal that the output or the user's typing
// shares (standard input read by any of its names), nor to one whose TERM is
// dumb.
TEST_F(TokenizeLive, NoProgressWhereItWouldMixWithTextOnTheTerminal) {
    struct Case {
        const char* name;
        LiveChild::Setup setup;
        std::vector<std::string> inputs;
        std::string shownAs = "<stdin>";
    };
    const LiveChild::Setup typing{false, true, {"TERM=xterm"}, true};
    const Case cases[] = {
        {"output on the same terminal", {true, true, {"TERM=xterm"}}, {}},
        {"typing on the same terminal", typing, {}},
        {"typing on the same terminal, read as -", typing, {"-"}},
        {"typing on the same terminal, read as /dev/stdin", typing, {"/dev/stdin"}, "/dev/stdin"},
        {"typing on the same terminal, read as /dev/fd/0", typing, {"/dev/fd/0"}, "/dev/fd/0"},
        {"typing on the same terminal, read as /proc/self/fd/0", typing, {"/proc/self/fd/0"}, "/proc/self/fd/0"},
        {"TERM=dumb", {false, true, {"TERM=dumb"}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--color=never"};
        arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
        LiveChild child(arguments, dir.path(), c.setup);
        child.send("a b\n");
        const bool shown = child.waitFor(
            [](const std::string& out, const std::string& err) { return contains(out + err, "karvelo-tokenize: 0 of"); },
            1500ms);
        EXPECT_FALSE(shown) << c.name << ": " << child.out << child.err;
        if (c.setup.inputOnTerminal) child.send("\x04"); // the end of the terminal's input
        child.closeInput();
        EXPECT_EQ(child.finish(), 0) << c.name;
        EXPECT_TRUE(contains(child.out + child.err, c.shownAs + ":1:3: word b")) << c.name << ": " << child.out << child.err;
    }
}

// Standard input on the terminal that is not read takes no typing: the line
// is drawn there, from a run that waits on a FIFO this test holds open.
TEST_F(TokenizeLive, ProgressWhereStandardInputIsTheTerminalButNotRead) {
    const std::string fifo = (dir.path() / "slow").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC); // does not wait for a reader
    ASSERT_GE(writer, 0);
    LiveChild child({"slow"}, dir.path(), {false, true, {"TERM=xterm"}, true});
    EXPECT_TRUE(child.waitFor([](const std::string&, const std::string& err) { return contains(err, "MB/s"); }))
        << child.err;
    ASSERT_EQ(write(writer, "x\n", 2), 2);
    close(writer);
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.out, "slow:1:1: word x\nslow:1:2: newline \\n\n");
}

// Asked for on the terminal the output goes to, the line is cleared before
// each write: no token line is glued to it.
TEST_F(TokenizeLive, ProgressOnTheOutputsTerminalIsClearedBeforeEachWrite) {
    LiveChild child({"--progress", "--color=never"}, dir.path(), {true, true, {}});
    child.send("a b\n");
    EXPECT_TRUE(child.waitFor([](const std::string& out, const std::string&) { return contains(out, "MB/s"); }))
        << child.out;
    child.send("c\n");
    EXPECT_TRUE(child.waitFor([](const std::string& out, const std::string&) { return contains(out, "word c"); }))
        << child.out;
    EXPECT_EQ(child.finish(), 0);
    for (std::size_t at = child.out.find("MB/s"); at != std::string::npos; at = child.out.find("MB/s", at + 1))
        EXPECT_EQ(child.out.compare(at + 4, 4, "\r\x1b[K"), 0) << "glued to the progress line: " << child.out;
    EXPECT_TRUE(contains(child.out, "\r\x1b[K<stdin>:2:1: word c")) << child.out;
}

// A run ended by SIGINT takes its progress line with it.
TEST_F(TokenizeLive, InterruptClearsTheProgressLine) {
    LiveChild child({"--progress"}, dir.path(), {});
    child.send("a\n");
    EXPECT_TRUE(child.waitFor([](const std::string&, const std::string& err) { return contains(err, "MB/s"); }))
        << child.err;
    child.signal(SIGINT);
    EXPECT_EQ(child.finish(), -1) << "ended by the signal";
    EXPECT_TRUE(child.err.ends_with("MB/s\r\x1b[K")) << child.err;
}

// PNG, 8-bit RGB or RGBA without interlace, as a browser's screenshot is;
// inflated by the system's zlib, found at run time.
struct Image {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::array<unsigned char, 3>> pixels;
};

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

unsigned char paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
    return static_cast<unsigned char>(toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft);
}

Image decodePng(const std::string& png) {
    using Uncompress = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
    void* zlib = dlopen("libz.so.1", RTLD_NOW);
    if (zlib == nullptr) throw std::runtime_error("can't load libz.so.1");
    const auto uncompress = reinterpret_cast<Uncompress>(dlsym(zlib, "uncompress"));
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || uncompress == nullptr) throw std::runtime_error("not a PNG");
    Image image;
    std::size_t channels = 0;
    std::string compressed;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            image.width = bigEndian(png, at + 8);
            image.height = bigEndian(png, at + 12);
            const int depth = png.at(at + 16), color = png.at(at + 17), interlace = png.at(at + 20);
            if (depth != 8 || (color != 2 && color != 6) || interlace != 0) throw std::runtime_error("unusual PNG");
            channels = color == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            compressed += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const std::size_t stride = image.width * channels;
    std::vector<unsigned char> raw(image.height * (stride + 1));
    unsigned long size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size()) != 0 ||
        size != raw.size())
        throw std::runtime_error("PNG data does not inflate");
    std::vector<unsigned char> previous(stride), row(stride);
    for (std::size_t y = 0; y < image.height; ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        for (std::size_t x = 0; x < stride; ++x) {
            const int value = raw[y * (stride + 1) + 1 + x];
            const int left = x >= channels ? row[x - channels] : 0, up = previous[x];
            const int upLeft = x >= channels ? previous[x - channels] : 0;
            const int predicted = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2
                                  : filter == 4 ? paeth(left, up, upLeft) : 0;
            row[x] = static_cast<unsigned char>(value + predicted);
        }
        for (std::size_t x = 0; x < image.width; ++x)
            image.pixels.push_back({row[x * channels], row[x * channels + 1], row[x * channels + 2]});
        std::swap(previous, row);
    }
    return image;
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + program;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Headless Chromium with a profile of its own that goes with the test's
// folder, asking nothing of the network.
std::vector<std::string> chromiumCommand(const std::string& chromium, const TempDir& dir) {
    std::vector<std::string> argv = {chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                     "--user-data-dir=" + (dir.path() / "profile").string()};
    // Its sandbox will not start as root.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    return argv;
}

ChildResult runChromium(const std::string& chromium, const TempDir& dir, std::vector<std::string> args) {
    std::vector<std::string> argv = chromiumCommand(chromium, dir);
    argv.insert(argv.end(), args.begin(), args.end());
    return runChild(argv, dir.path());
}

TEST_F(TokenizeLive, HtmlPageInChromium) {
    const std::string chromium = findOnPath("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the HTML page is not drawn";
    dir.write("page.c", kPageFixture);
    const ChildResult page = runChild({kProgram, "--format=html", "--comments", "page.c"}, dir.path());
    dir.write("page.html", page.standardOutput);
    const std::string url = "file://" + (dir.path() / "page.html").string();

    // The page as the browser parsed it holds the tokens, in order.
    const ChildResult dom = runChromium(chromium, dir, {"--dump-dom", url});
    ASSERT_EQ(dom.exitStatus, 0) << dom.standardError;
    const ChildResult json = runChild({kProgram, "--format=json", "--comments", "page.c"}, dir.path());
    const std::vector<nlohmann::json> expected = withoutFile(jsonTokens(json.standardOutput));
    ASSERT_EQ(expected.size(), 27u);
    EXPECT_EQ(pageTokens(dom.standardOutput), expected) << dom.standardOutput;

    // Drawn, each colour of the legend covers a box's worth of pixels.
    const ChildResult shot = runChromium(chromium, dir, {"--force-color-profile=srgb", "--hide-scrollbars",
                                                         "--window-size=900,500", "--screenshot=shot.png", url});
    ASSERT_EQ(shot.exitStatus, 0) << shot.standardError;
    const Image image = decodePng(dir.read("shot.png"));
    ASSERT_EQ(image.width, 900u);
    const std::map<std::string, std::array<unsigned char, 3>> legend = {
        {"word", {0xbc, 0xd7, 0xff}},    {"operator", {0xff, 0xd5, 0x9e}}, {"special", {0xf5, 0xb5, 0xcf}},
        {"newline", {0xdc, 0xdc, 0xdc}}, {"literal", {0xb5, 0xe8, 0xb5}},  {"comment", {0xde, 0xd0, 0xf2}},
    };
    for (const auto& [kind, colour] : legend) {
        EXPECT_TRUE(contains(page.standardOutput, "<span class=\"k-" + kind + "\">" + kind + "</span>")) << kind;
        const auto pixels = std::count(image.pixels.begin(), image.pixels.end(), colour);
        EXPECT_GT(pixels, 1500) << kind << " is drawn in " << pixels << " pixels";
    }
}

// The page in Chromium as a user works it, through the DevTools protocol:
// the mouse over a token and clicks, the legend's switches, the gutter.
class TokenizeHtmlInChromium : public TokenizeLive {
protected:
    void SetUp() override {
        chromium = findOnPath("chromium");
        if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: the HTML page is not drawn";
    }

    // Writes `text`'s page with `options`, opens it in `browser` and returns
    // the JSON output's tokens for the same.
    std::vector<nlohmann::json> openPage(DevToolsPipe& browser, const std::string& text, std::vector<std::string> options) {
        dir.write("page.c", text);
        options.insert(options.begin(), kProgram);
        options.push_back("page.c");
        std::vector<std::string> html = options, json = options;
        html.insert(html.begin() + 1, "--format=html");
        json.insert(json.begin() + 1, "--format=json");
        dir.write("page.html", runChild(html, dir.path()).standardOutput);
        browser.open("file://" + (dir.path() / "page.html").string());
        return jsonTokens(runChild(json, dir.path()).standardOutput);
    }

    DevToolsPipe startBrowser() {
        std::vector<std::string> argv = chromiumCommand(chromium, dir);
        argv.push_back("--window-size=1000,700");
        return DevToolsPipe(argv);
    }

    std::string chromium;
};

// What the page says of a token, from the JSON output.
std::string described(const nlohmann::json& token) {
    return token["kind"].get<std::string>() + " " + std::to_string(token["line"].get<long long>()) + ":" +
           std::to_string(token["column"].get<long long>()) + " offset " + std::to_string(token["offset"].get<long long>());
}

// The middle of the first line box of the page's token `index`, scrolled
// into view first.
std::pair<double, double> tokenMiddle(DevToolsPipe& browser, std::size_t index) {
    const nlohmann::json middle = browser.evaluate(
        "(() => { const token = document.querySelectorAll('.chunk > code > *')[" + std::to_string(index) +
        "]; token.scrollIntoView({block: 'center'}); const box = token.getClientRects()[0];"
        " return [box.left + box.width / 2, box.top + box.height / 2]; })()");
    return {middle[0].get<double>(), middle[1].get<double>()};
}

// The token's title and what the details box shows.
std::pair<std::string, std::string> tokenDetails(DevToolsPipe& browser, std::size_t index) {
    const nlohmann::json details = browser.evaluate(
        "[document.querySelectorAll('.chunk > code > *')[" + std::to_string(index) +
        "].title, document.getElementById('token-details').textContent]");
    return {details[0], details[1]};
}

// Hovering a token tells its kind, line:column and offset in its title (so
// in the tooltip) and in the details box, for every token of a text with
// multi-byte characters, escaped bytes and a literal across lines, and for
// tokens about the chunks' ends of a long text, counted from the chunk's
// first line.
TEST_F(TokenizeHtmlInChromium, HoverTellsATokensPlace) {
    DevToolsPipe browser = startBrowser();
    std::string longText;
    for (int line = 1; line <= 230; ++line)
        longText += line == 97 ? "s = \"one\n two\n\tthree\n four\n\"; \xC3\xA9\n" : "  x" + std::to_string(line) + " = y;\n";
    struct Case {
        std::string text;
        std::vector<std::string> options;
        std::int64_t fromLine, toLine; // the tokens hovered
    };
    const Case cases[] = {
        {kPageFixture + "\xC3\xA9 = \"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\" \xFF\x01 y; // \xC3\xBCn\n", {"--comments"}, 1, 99},
        {longText, {}, 96, 103},
        {longText, {}, 199, 203},
    };
    for (const Case& c : cases) {
        const std::vector<nlohmann::json> tokens = openPage(browser, c.text, c.options);
        std::size_t hovered = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i]["line"] < c.fromLine || tokens[i]["line"] > c.toLine) continue;
            const auto [x, y] = tokenMiddle(browser, i);
            browser.moveMouse(x, y);
            const auto [title, shown] = tokenDetails(browser, i);
            EXPECT_EQ(title, described(tokens[i])) << i;
            EXPECT_EQ(shown, described(tokens[i])) << i;
            ++hovered;
        }
        EXPECT_GT(hovered, 20u);
    }
}

// A click keeps a token's details in the box while the mouse goes over
// others, and marks the token; a second click lets it go.
TEST_F(TokenizeHtmlInChromium, ClickKeepsATokensDetails) {
    DevToolsPipe browser = startBrowser();
    const std::vector<nlohmann::json> tokens = openPage(browser, kPageFixture, {"--comments"});
    const auto [x, y] = tokenMiddle(browser, 19);
    browser.click(x, y);
    EXPECT_EQ(tokenDetails(browser, 19).second, "word 3:3 offset 47");
    const auto [elsewhereX, elsewhereY] = tokenMiddle(browser, 2);
    browser.moveMouse(elsewhereX, elsewhereY);
    EXPECT_EQ(tokenDetails(browser, 2), std::make_pair(described(tokens[2]), std::string("word 3:3 offset 47")));
    EXPECT_EQ(browser.evaluate("[...document.querySelectorAll('.picked')].map(token => token.title)"),
              nlohmann::json::array({"word 3:3 offset 47"}));
    browser.click(x, y);
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('.picked').length"), 0);
    browser.moveMouse(elsewhereX, elsewhereY);
    EXPECT_EQ(tokenDetails(browser, 2).second, described(tokens[2]));
}

// Each entry of the legend switches its kind's boxes off and on; with all
// others off, one kind alone keeps its boxes.
TEST_F(TokenizeHtmlInChromium, LegendSwitchesKindsOffAndOn) {
    DevToolsPipe browser = startBrowser();
    openPage(browser, kPageFixture, {"--comments"});
    const auto toggle = [&](const std::string& kind) {
        const nlohmann::json middle = browser.evaluate("(() => { const box = document.querySelector('label[for=k-" + kind +
                                                       "]').getBoundingClientRect(); return [box.left + box.width / 2, box.top + box.height / 2]; })()");
        browser.click(middle[0].get<double>(), middle[1].get<double>());
    };
    // The element names of the tokens that have a box, one each, sorted.
    const auto boxed = [&] {
        return browser.evaluate("[...new Set([...document.querySelectorAll('.chunk > code > *')].filter(token =>"
                                " getComputedStyle(token).backgroundColor !== 'rgba(0, 0, 0, 0)').map(token => token.localName))].sort().join('')");
    };
    EXPECT_EQ(boxed(), "cdlnow");
    toggle("word");
    EXPECT_EQ(boxed(), "cdlno");
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('.k-word')).textDecorationLine"), "line-through");
    for (const char* kind : {"operator", "special", "newline", "comment"}) toggle(kind);
    EXPECT_EQ(boxed(), "l");
    for (const char* kind : {"word", "operator", "special", "newline", "comment"}) toggle(kind);
    EXPECT_EQ(boxed(), "cdlnow");
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('.k-word')).textDecorationLine"), "none");
}

// Every token is drawn level with its line's number in the gutter, through
// chunks, a literal across lines and lines that the tokenizer skips.
TEST_F(TokenizeHtmlInChromium, GutterNumbersEachTokensLine) {
    DevToolsPipe browser = startBrowser();
    std::string text;
    for (int line = 1; line <= 260; ++line) {
        if (line == 98) text += "s = \"a\nb\nc\n\td\";";
        if (line % 37 == 0) text += "/* skipped\n\n*/";
        text += "  v" + std::to_string(line) + ";\n";
    }
    const std::vector<nlohmann::json> tokens = openPage(browser, text, {});
    const nlohmann::json drawnLines = browser.evaluate(R"((() => {
        const numberLevelWith = (gutter, y) => {
            const numbers = gutter.firstChild;
            let start = 0;
            for (const number of numbers.data.split('\n')) {
                const range = document.createRange();
                range.setStart(numbers, start);
                range.setEnd(numbers, start + number.length);
                const box = range.getBoundingClientRect();
                if (y >= box.top && y < box.bottom) return Number(number);
                start += number.length + 1;
            }
            return 0;
        };
        return [...document.querySelectorAll('.chunk > code > *')].map(token => {
            const box = token.getClientRects()[0];
            return numberLevelWith(token.parentNode.nextElementSibling, (box.top + box.bottom) / 2);
        });
    })())");
    ASSERT_EQ(drawnLines.size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(drawnLines[i], tokens[i]["line"]) << i << ": " << tokens[i];
}

} // namespace
