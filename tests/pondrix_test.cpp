#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::string_literals;

namespace {

const std::string kBanner = "\nStart Pondrix\n======================\n\n";
const std::string kPrompt = "Press any key to continue . . .\n";
const std::string kSample = "tokens from a string: -> int x;";
const std::string kCouldNotOpen = "\n  could not open file \"../dummyTestInput.txt\"\n\n";

std::string runOutput(const std::string& echoed, bool passed, const std::string& inputMessage = "") {
    return kBanner + inputMessage + "    Test Inputs String are:\n    " + echoed + "\n\n    Test Case - " +
           (passed ? "Passed!" : "Failed!") + "\n" + kPrompt;
}

// What stands at "../dummyTestInput.txt" when Pondrix starts.
struct InputFile {
    enum class Kind { Missing, Folder, File };
    Kind kind = Kind::File;
    std::string content;
};

InputFile file(std::string content) { return {InputFile::Kind::File, std::move(content)}; }
InputFile noFile(InputFile::Kind kind) { return {kind, std::string()}; }

// A folder to start Pondrix in, with its own "../dummyTestInput.txt".
struct RunFolder {
    explicit RunFolder(const InputFile& input) {
        std::filesystem::create_directory(work());
        if (input.kind == InputFile::Kind::Folder) std::filesystem::create_directory(inputPath());
        if (input.kind == InputFile::Kind::File) dir.write(inputPath().filename(), input.content);
    }
    std::filesystem::path work() const { return dir.path() / "work"; }
    std::filesystem::path inputPath() const { return dir.path() / "dummyTestInput.txt"; }
    TempDir dir;
};

struct InputCase {
    const char* name;
    InputFile input;
    std::string expectedOutput;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// Whatever the input, the user gets the banner, the echo of every byte, a
// verdict and the prompt, and the exit status is 0.
const InputCase kInputCases[] = {
    {"Passing", file(kSample), runOutput(kSample, true)},
    {"Failing", file("tokens from a string: -> int y;"), runOutput("tokens from a string: -> int y;", false)},
    {"Missing", noFile(InputFile::Kind::Missing), runOutput("", false, kCouldNotOpen)},
    {"FolderInItsPlace", noFile(InputFile::Kind::Folder), runOutput("", false, kCouldNotOpen)},
    {"Empty", file(""), runOutput("", false)},
    {"CrlfLineEnd", file(kSample + "\r\n"), runOutput(kSample + "\r\n", false)},
    {"CrlfBetweenTokens", file("tokens from\r\na string: -> int x;"),
     runOutput("tokens from\r\na string: -> int x;", false)},
    // The in-memory text ends at its first NUL; a 0xFF byte is a byte like
    // any other, so the tokens after it count. The echo shows every byte.
    {"NulAfterTokens", file(kSample + "\0 more"s), runOutput(kSample + "\0 more"s, true)},
    {"NulBeforeTokens", file("\0"s + kSample), runOutput("\0"s + kSample, false)},
    {"ByteFFAfterTokens", file(kSample + "\xFF more"), runOutput(kSample + "\xFF more", false)},
    {"ByteFFAmongTokens", file("tokens from \xFF a string: -> int x;"),
     runOutput("tokens from \xFF a string: -> int x;", false)},
};

class PondrixInput : public testing::TestWithParam<InputCase> {};

TEST_P(PondrixInput, PrintsBannerEchoVerdictAndPromptThenExitsZero) {
    RunFolder folder(GetParam().input);
    const ChildResult result = runChild({KARVELO_PONDRIX_PATH}, folder.work());
    EXPECT_EQ(result.standardOutput, GetParam().expectedOutput);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Runner, PondrixInput, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST(PondrixStandardInput, ReadsAtMostOneByteAndNeverWaitsAtTheEnd) {
    struct StdinCase {
        const char* name;
        ChildInput input;
        std::string leftUnread;
    };
    const StdinCase cases[] = {
        {"closed", ChildInput::closed(), ""},
        {"at its end", ChildInput::atEnd(), ""},
        {"a pipe with keys", ChildInput::pipeHolding("kq\n"), "q\n"},
    };
    RunFolder folder(file(kSample));
    for (const StdinCase& c : cases) {
        const ChildResult result = runChild({KARVELO_PONDRIX_PATH}, folder.work(), c.input);
        EXPECT_EQ(result.standardOutput, runOutput(kSample, true)) << c.name;
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        EXPECT_EQ(result.unreadInput, c.leftUnread) << c.name;
    }
}

#ifdef KARVELO_LARGE_INPUTS
// A 100 MiB input file runs to its verdict with memory a small multiple of the
// file: the text is held twice (read, then scanned in memory), tokens are not.
TEST(PondrixLargeInput, HundredMiBFileFinishesInBoundedMemory) {
    constexpr std::size_t kSize = 100u << 20;
    const std::string line = "for (int i = 0; i < n; ++i) { sum += a[i]; } /* c */\n";
    struct LargeCase {
        const char* name;
        std::string head;
        std::string piece;
        std::size_t times;
        bool passes;
    };
    const LargeCase cases[] = {
        {"the sample padded with blanks", kSample, " ", kSize, true},
        {"C text", "", line, kSize / line.size(), false},
    };
    for (const LargeCase& c : cases) {
        RunFolder folder(file(""));
        folder.dir.writeRepeated("dummyTestInput.txt", c.head, c.piece, c.times);
        const ChildResult result = runChild({KARVELO_PONDRIX_PATH}, folder.work());
        const std::string content = folder.dir.read("dummyTestInput.txt");
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        EXPECT_TRUE(result.standardOutput == runOutput(content, c.passes)) << c.name << ": output differs";
        EXPECT_LT(result.peakMemoryKiB * 1024.0, 4.0 * static_cast<double>(content.size())) << c.name;
        RecordProperty(std::string("peak KiB, ") + c.name, std::to_string(result.peakMemoryKiB));
    }
}
#endif

// What ends Pondrix's wait on a pseudo-terminal: a key, or a signal sent to
// it. A signal it was started with ignored (as under nohup) stays ignored, and
// the key after it ends the wait.
struct TerminalCase {
    const char* name;
    int signal; // 0 for the key alone
    bool ignoredAtStart = false;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

// The words of `stty -a` on the terminal `fd`: settings such as "echo", or
// "-echo" when off.
std::set<std::string> sttySettings(int fd) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t stty = fork();
    if (stty == 0) {
        dup2(fd, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        execlp("stty", "stty", "-a", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (stty > 0) waitpid(stty, nullptr, 0);
    std::set<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) words.insert(word.back() == ';' ? word.substr(0, word.size() - 1) : word);
    return words;
}

// Pondrix on a pseudo-terminal: while it waits the terminal reads single keys
// without echo; a key ends the wait, and so does every signal whose default
// action ends a program, and in every case the terminal's mode comes back.
class PondrixTerminal : public testing::TestWithParam<TerminalCase> {
protected:
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (controller >= 0) close(controller);
        if (terminal >= 0) close(terminal);
    }

    void start(const std::filesystem::path& workingDir, int ignoredSignal) {
        ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(terminal, &before), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setsid();
            ioctl(terminal, TIOCSCTTY, 0);
            dup2(terminal, STDIN_FILENO);
            dup2(terminal, STDOUT_FILENO);
            dup2(terminal, STDERR_FILENO);
            if (chdir(workingDir.c_str()) != 0) _exit(127);
            if (ignoredSignal != 0) std::signal(ignoredSignal, SIG_IGN);
            execl(KARVELO_PONDRIX_PATH, KARVELO_PONDRIX_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Reads what the program writes until `text` has appeared; false if it
    // does not within a generous limit (a hang, not a slow run).
    bool readUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fd{controller, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(controller, buffer, sizeof buffer);
            if (n <= 0) return false;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The terminal's mode once the program has switched it to single keys,
    // which it does just after printing the prompt.
    termios waitingMode() const {
        termios waiting{};
        for (int i = 0; i < 100; ++i) {
            if (tcgetattr(terminal, &waiting) != 0 || (waiting.c_lflag & ICANON) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return waiting;
    }

    // The wait status, or none when the program has not ended within the limit.
    std::optional<int> waitForExit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return status;
            }
            pollfd fd{controller, POLLIN, 0};
            if (poll(&fd, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = read(controller, buffer, sizeof buffer);
                if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return std::nullopt;
    }

    int controller = -1;
    int terminal = -1;
    pid_t child = -1;
    termios before{};
    std::string output;
};

TEST_P(PondrixTerminal, TheWaitEndsAndTheModeIsRestored) {
    const int signal = GetParam().signal;
    const bool ignored = GetParam().ignoredAtStart;
    const bool endsBySignal = signal != 0 && !ignored;
    RunFolder folder(file(kSample));
    start(folder.work(), ignored ? signal : 0);
    ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh terminal edits lines";
    const std::string prompt = "Press any key to continue . . .";
    ASSERT_TRUE(readUntil(prompt)) << output;
    EXPECT_EQ(waitingMode().c_lflag & (ICANON | ECHO), 0u) << "no line editing, no echo while waiting";

    if (signal != 0) {
        ASSERT_EQ(kill(child, signal), 0);
    }
    if (!endsBySignal) {
        ASSERT_EQ(write(controller, "k", 1), 1);
    }
    const std::optional<int> status = waitForExit();
    ASSERT_TRUE(status.has_value()) << "still waiting: " << output;
    if (!endsBySignal) {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
        EXPECT_EQ(output.find('k', output.find(prompt) + prompt.size()), std::string::npos) << "echoed: " << output;
    } else {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << "wait status " << *status;
    }
    EXPECT_NE(output.find("Test Case - Passed!"), std::string::npos) << output;

    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    const std::set<std::string> settings = sttySettings(terminal);
    EXPECT_TRUE(settings.count("echo") && settings.count("icanon")) << "stty -a shows echo and canonical mode off";
}

const TerminalCase kTerminalCases[] = {
    {"Key", 0},
    {"Sigint", SIGINT},
    {"Sigterm", SIGTERM},
    {"Sighup", SIGHUP},
    {"SighupIgnoredAtStart", SIGHUP, true},
    {"Sigquit", SIGQUIT},
    {"Sigusr1", SIGUSR1},
    {"Sigusr2", SIGUSR2},
    {"Sigalrm", SIGALRM},
    {"Sigvtalrm", SIGVTALRM},
    {"Sigprof", SIGPROF},
    {"Sigpipe", SIGPIPE},
    {"Sigxcpu", SIGXCPU},
    {"Sigabrt", SIGABRT},
    {"SigrtminPlus1", SIGRTMIN + 1},
};

INSTANTIATE_TEST_SUITE_P(Runner, PondrixTerminal, testing::ValuesIn(kTerminalCases),
                         [](const testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

#ifdef KARVELO_VALGRIND_PATH
TEST(PondrixMemory, NoLeakOrErrorUnderValgrind) {
    RunFolder folder(file(kSample));
    const ChildResult result = runChild({KARVELO_VALGRIND_PATH, "--quiet", "--leak-check=full",
                                         "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
                                         "--error-exitcode=99", KARVELO_PONDRIX_PATH},
                                        folder.work());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, runOutput(kSample, true));
}
#endif

} // namespace
