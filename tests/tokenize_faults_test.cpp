// What karvelo-tokenize does when something goes wrong, as one table: each
// case sets up its files, runs the command (through the shell where it needs
// limits, FIFOs, permissions or pipelines) and checks its messages, its
// status and the output that must still be there.
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#if !defined(_WIN32)
#include <unistd.h>
#endif

using namespace std::string_literals;

namespace {

const std::string kProgram = KARVELO_TOKENIZE_PATH;

const std::string kSmallA = "a.c:1:1: word a\na.c:1:2: newline \\n\n";
const std::string kSmallB = "b.c:1:1: word b\nb.c:1:2: newline \\n\n";

// A file large enough that the command is still reading it while a pipe
// holds back what it writes: about 80 MiB of output for 8 MiB of text.
const std::string kBigLine = "a b c d e f g h\n";
constexpr std::size_t kBigLines = (8u << 20) / 16;

enum class Needs {
    Nothing,
    NotRoot,        // permissions do not stop root
    NoSanitizers,   // the sanitizers reserve more address space than a ulimit leaves
};

struct FaultCase {
    const char* name = "";
    // Run in a folder holding a.c, b.c, big.c and `files`: the command with
    // `args` and `input`, or, when there is a `script`, /bin/sh running it
    // with the command as "$0".
    std::vector<std::string> args = {};
    std::string script = {};
    std::vector<std::pair<std::string, std::string>> files = {}; // name and content
    ChildInput input = ChildInput::closed();
    std::string expectedErrors = {};
    int expectedStatus = 0;
    std::vector<std::string> outputHas = {}; // each somewhere in standard output
    long peakMemoryBelowKiB = 0;             // 0: not checked
    Needs needs = Needs::Nothing;
    ChildOutput output = ChildOutput::Captured;
};

const std::string kCommand = "karvelo-tokenize: ";

const FaultCase kCases[] = {
    {.name = "missing file", .args = {"a.c", "missing.c", "b.c"},
     .expectedErrors = kCommand + "can't open missing.c: No such file or directory\n", .expectedStatus = 1,
     .outputHas = {kSmallA, kSmallB}},
    {.name = "folder, walked for its files", .args = {"a.c", "dir", "b.c"}, .files = {{"dir/sub/f.c", "f\n"}},
     .outputHas = {kSmallA + "dir/sub/f.c:1:1: word f\ndir/sub/f.c:1:2: newline \\n\n" + kSmallB}},
    {.name = "unreadable file", .script = R"sh(printf 'x\n' >locked.c && chmod 000 locked.c && "$0" a.c locked.c b.c)sh",
     .expectedErrors = kCommand + "can't open locked.c: Permission denied\n", .expectedStatus = 1,
     .outputHas = {kSmallA, kSmallB}, .needs = Needs::NotRoot},
    {.name = "unreadable folder",
     .script = R"sh(mkdir locked && chmod 000 locked && "$0" a.c locked b.c; s=$?; chmod 700 locked; exit $s)sh",
     .expectedErrors = kCommand + "can't open locked: Permission denied\n", .expectedStatus = 1,
     .outputHas = {kSmallA, kSmallB}, .needs = Needs::NotRoot},
    {.name = "FIFO", .script = R"sh(mkfifo fifo && { printf 'x y\n' >fifo & } && "$0" fifo b.c)sh",
     .outputHas = {"fifo:1:1: word x\nfifo:1:3: word y\nfifo:1:4: newline \\n\n" + kSmallB}},
    {.name = "/dev/zero with the size capped", .args = {"--max-token-size=16M", "a.c", "/dev/zero", "b.c"},
     .expectedErrors = kCommand + "/dev/zero:1:1: token longer than 16M; rest of /dev/zero skipped\n",
     .expectedStatus = 1, .outputHas = {kSmallA, kSmallB}, .peakMemoryBelowKiB = (16 + 64) * 1024},
    // One worker: with one a CPU, a worker that starts after /dev/zero has
    // taken the memory cannot, and the run says so as well.
    {.name = "/dev/zero with no size cap, out of memory",
     .script = R"sh(ulimit -v 600000 && "$0" -j1 --max-token-size=0 a.c /dev/zero b.c)sh",
     .expectedErrors = kCommand + "/dev/zero: out of memory\n", .expectedStatus = 1, .outputHas = {kSmallA, kSmallB},
     .needs = Needs::NoSanitizers},
    {.name = "out of memory before the default cap, between two files",
     .script = R"sh(ulimit -v 600000 && "$0" -j2 a.c /dev/zero b.c)sh",
     .expectedErrors = kCommand + "/dev/zero: out of memory\n", .expectedStatus = 1, .outputHas = {kSmallA, kSmallB},
     .needs = Needs::NoSanitizers},
    // A half-written line would glue the next input's first line onto it.
    // One worker, so that the limit is the token's alone: with one a CPU the
    // threads' stacks may not all fit under it, which the run then says too.
    // Counting the file peaks at 65 MB resident; writing its line, each NUL
    // escaped in four bytes, at 327 MB.
    {.name = "out of memory while writing a token",
     .script = R"sh({ printf '"'; head -c 60000000 /dev/zero; printf '"\n'; } >huge.c && ulimit -v 450000 && "$0" -j1 a.c huge.c b.c)sh",
     .expectedErrors = kCommand + "huge.c: out of memory\n", .expectedStatus = 1, .outputHas = {kSmallA + kSmallB},
     .needs = Needs::NoSanitizers},
    {.name = "out of memory while writing a token, JSON",
     .script = R"sh({ printf '"'; head -c 60000000 /dev/zero; printf '"\n'; } >huge.c && ulimit -v 450000 && "$0" -j1 --format=json a.c huge.c b.c)sh",
     .expectedErrors = kCommand + "huge.c: out of memory\n", .expectedStatus = 1,
     .outputHas = {"\"text\":\"\\n\"}\n{\"file\":\"b.c\""}, .needs = Needs::NoSanitizers},
    // Each thread's stack would take more than the address space left.
    {.name = "no thread can start",
     .script = R"sh(ulimit -s 1000000 && ulimit -v 600000 && "$0" -j4 a.c big.c b.c)sh",
     .expectedErrors = kCommand + "can't start a thread: Resource temporarily unavailable; tokenizing with 1 worker of 4\n",
     .outputHas = {kSmallA + "big.c:1:1: word a\n", "\nbig.c:524288:16: newline \\n\n" + kSmallB},
     .needs = Needs::NoSanitizers},
    // With little address space malloc sets errno on its way to memory it
    // then finds: a folder read in full must not be taken for a failed read.
    {.name = "folder listed under a low memory limit",
     .script = R"sh(ulimit -s 8192 && ulimit -v 120000 && "$0" -j2 a.c dir b.c)sh", .files = {{"dir/sub/f.c", "f\n"}},
     .outputHas = {kSmallA + "dir/sub/f.c:1:1: word f\ndir/sub/f.c:1:2: newline \\n\n" + kSmallB},
     .needs = Needs::NoSanitizers},
    {.name = "names in messages escaped", .args = {"a.c", "miss\x1b]0;x\x07ing\n.c", "b.c"},
     .expectedErrors = kCommand + "can't open miss\\x1b]0;x\\x07ing\\n.c: No such file or directory\n",
     .expectedStatus = 1, .outputHas = {kSmallA + kSmallB}},
    // Standard input is not read for it.
    {.name = "files-from list naming -", .args = {"--files-from=list"},
     .files = {{"-", "m\n"}, {"list", "a.c\n-\nb.c\n"}}, .input = ChildInput::pipeHolding("s\n"),
     .outputHas = {kSmallA + "-:1:1: word m\n-:1:2: newline \\n\n" + kSmallB}},
    {.name = "dangling link in a walk", .script = R"sh(ln -s nowhere dir/dead && "$0" dir)sh",
     .files = {{"dir/x.c", "x\n"}}, .outputHas = {"dir/x.c:1:1: word x\n"}},
    {.name = "dangling link in a walk, --follow", .script = R"sh(ln -s nowhere dir/dead && "$0" --follow dir)sh",
     .files = {{"dir/x.c", "x\n"}}, .expectedErrors = kCommand + "can't follow dir/dead: No such file or directory\n",
     .expectedStatus = 1, .outputHas = {"dir/x.c:1:1: word x\n"}},
    // Read on, such an input would take in what the run writes about it,
    // without end; ulimit -f stops a run that does (in 512-byte blocks).
    {.name = "output file inside the walked tree",
     .script = R"sh(cd dir && seq 1 300000 >x.c && ulimit -f 200000 && "$0" -j1 . >out.txt; s=$?; tail -c 100 out.txt; exit $s)sh",
     .files = {{"dir/x.c", ""}}, .expectedErrors = kCommand + "./out.txt: input file is also the output\n",
     .expectedStatus = 1, .outputHas = {"./x.c:300000:7: newline \\n\n"}},
    {.name = "output file inside the walked tree, four jobs",
     .script = R"sh(ulimit -f 20000 && "$0" -j4 a.c dir b.c >dir/out.txt; s=$?; cat dir/out.txt; exit $s)sh",
     .files = {{"dir/x.c", "x\n"}}, .expectedErrors = kCommand + "dir/out.txt: input file is also the output\n",
     .expectedStatus = 1, .outputHas = {kSmallA + "dir/x.c:1:1: word x\ndir/x.c:1:2: newline \\n\n" + kSmallB}},
    {.name = "output file named, appended to",
     .script = R"sh(printf 'o\n' >out.txt && ulimit -f 20000 && "$0" a.c out.txt b.c >>out.txt; s=$?; cat out.txt; exit $s)sh",
     .expectedErrors = kCommand + "out.txt: input file is also the output\n", .expectedStatus = 1,
     .outputHas = {"o\n" + kSmallA + kSmallB}},
    {.name = "output file as standard input",
     .script = R"sh(printf 'o\n' >out.txt && ulimit -f 20000 && "$0" - b.c <out.txt >>out.txt; s=$?; cat out.txt; exit $s)sh",
     .expectedErrors = kCommand + "<stdin>: input file is also the output\n", .expectedStatus = 1,
     .outputHas = {"o\n" + kSmallB}},
    {.name = "read error", .args = {"a.c", "/proc/self/mem", "b.c"},
     .expectedErrors = kCommand + "can't read /proc/self/mem: Input/output error\n", .expectedStatus = 1,
     .outputHas = {kSmallA, kSmallB}},
    // The pipe holds the command back while big.c is cut short or grows.
    {.name = "file that shrinks while it is read",
     .script = R"sh({ "$0" big.c b.c 2>err; echo $? >status; } | { head -c 200000 >/dev/null; truncate -s 1000 big.c; cat; }
        cat err >&2; exit "$(cat status)")sh",
     .expectedErrors = kCommand + "big.c: file changed while it was read\n", .expectedStatus = 1,
     .outputHas = {"\nbig.c:", kSmallB}},
    {.name = "file that grows while it is read",
     .script = R"sh({ "$0" big.c b.c 2>err; echo $? >status; } | { head -c 200000 >/dev/null; printf 'z\n' >>big.c; cat; }
        cat err >&2; exit "$(cat status)")sh",
     .expectedErrors = kCommand + "big.c: file changed while it was read\n", .expectedStatus = 1,
     .outputHas = {"\nbig.c:524289:1: word z\n", kSmallB}},
    // The file is dated in the past, so the rewrite's time differs even on
    // a coarse clock; its size and the bytes read stay the same.
    {.name = "file rewritten at the same size while it is read",
     .script = R"sh(touch -d '2000-01-01 00:00' big.c &&
        { "$0" big.c b.c 2>err; echo $? >status; } | { head -c 200000 >/dev/null; printf Q | dd of=big.c bs=1 seek=3 conv=notrunc 2>/dev/null; cat; }
        cat err >&2; exit "$(cat status)")sh",
     .expectedErrors = kCommand + "big.c: file changed while it was read\n", .expectedStatus = 1,
     .outputHas = {"\nbig.c:", kSmallB}},
    // The kernel's files give a size of 0 (/proc) or of a page (/sys)
    // whatever they hold.
    {.name = "files whose size is not what they hold",
     .args = {"a.c", "/proc/version", "/sys/devices/system/cpu/online", "b.c"},
     .outputHas = {kSmallA, "/proc/version:1:1: word Linux\n", "/sys/devices/system/cpu/online:1:1: word 0", kSmallB}},
    // Output is gathered into large writes, but not past a message.
    {.name = "message among the output, one stream", .script = R"sh("$0" a.c missing.c b.c 2>&1)sh",
     .expectedStatus = 1, .outputHas = {kSmallA + kCommand + "can't open missing.c: No such file or directory\n" + kSmallB}},
    {.name = "standard input twice", .args = {"-", "b.c", "-"}, .input = ChildInput::pipeHolding("x\n"),
     .outputHas = {"<stdin>:1:1: word x\n<stdin>:1:2: newline \\n\n" + kSmallB}},
    {.name = "standard output closed", .args = {"a.c"},
     .expectedErrors = kCommand + "write error on standard output: Bad file descriptor\n", .expectedStatus = 1,
     .output = ChildOutput::Closed},
    {.name = "standard output closed, --version", .args = {"--version"},
     .expectedErrors = kCommand + "write error on standard output: Bad file descriptor\n", .expectedStatus = 1,
     .output = ChildOutput::Closed},
    {.name = "/dev/full", .args = {"--format=json", "-j3", "big.c", "a.c"},
     .expectedErrors = kCommand + "write error on standard output: No space left on device\n", .expectedStatus = 1,
     .output = ChildOutput::FullDevice},
    {.name = "/dev/full, --help", .args = {"--help"},
     .expectedErrors = kCommand + "write error on standard output: No space left on device\n", .expectedStatus = 1,
     .output = ChildOutput::FullDevice},
    {.name = "/dev/full, --version", .args = {"--version"},
     .expectedErrors = kCommand + "write error on standard output: No space left on device\n", .expectedStatus = 1,
     .output = ChildOutput::FullDevice},
    {.name = "standard output closed, --help", .args = {"--help"},
     .expectedErrors = kCommand + "write error on standard output: Bad file descriptor\n", .expectedStatus = 1,
     .output = ChildOutput::Closed},
    {.name = "closed pipe (EPIPE), --help", .args = {"--help"}, .output = ChildOutput::ClosedPipe},
    {.name = "closed pipe (EPIPE), --version", .args = {"--version"}, .output = ChildOutput::ClosedPipe},
    {.name = "closed pipe (EPIPE), one job", .args = {"-j1", "big.c", "big.c", "missing.c", "big.c"},
     .output = ChildOutput::ClosedPipe},
    {.name = "closed pipe (EPIPE), four jobs", .args = {"-j4", "big.c", "big.c", "missing.c", "big.c"},
     .output = ChildOutput::ClosedPipe},
    {.name = "pipe closed midway (EPIPE)",
     .script = R"sh({ "$0" big.c; echo $? >status; } | head -c 10 >/dev/null; exit "$(cat status)")sh"},
};

bool runsAsRoot() {
#if defined(_WIN32)
    return false;
#else
    return geteuid() == 0;
#endif
}

bool usesBigFile(const FaultCase& c) {
    if (c.script.find("big.c") != std::string::npos) return true;
    for (const std::string& arg : c.args)
        if (arg == "big.c") return true;
    return false;
}

ChildResult runCase(const FaultCase& c, const TempDir& dir) {
    if (!c.script.empty()) return runChild({"/bin/sh", "-c", c.script, kProgram}, dir.path(), c.input, c.output);
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), kProgram);
    return runChild(argv, dir.path(), c.input, c.output);
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TokenizeFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(TokenizeFaults, SaysWhatFailedAndKeepsTheRest) {
    const FaultCase& c = GetParam();
    if (c.needs == Needs::NotRoot && runsAsRoot()) GTEST_SKIP() << "root reads whatever the permissions say";
#ifndef KARVELO_LARGE_INPUTS
    if (c.needs == Needs::NoSanitizers) GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
    TempDir dir;
    dir.write("a.c", "a\n");
    dir.write("b.c", "b\n");
    if (usesBigFile(c)) dir.writeRepeated("big.c", "", kBigLine, kBigLines);
    for (const auto& [name, content] : c.files) dir.write(name, content);
    const ChildResult result = runCase(c, dir);
    EXPECT_EQ(result.standardError, textModeLines(c.expectedErrors));
    EXPECT_EQ(result.exitStatus, c.expectedStatus);
    for (const std::string& kept : c.outputHas)
        EXPECT_NE(result.standardOutput.find(kept), std::string::npos)
            << "missing from the output: " << kept << "\n(it has " << result.standardOutput.size() << " bytes)";
    if (c.peakMemoryBelowKiB != 0) {
        EXPECT_LT(result.peakMemoryKiB, c.peakMemoryBelowKiB);
    }
}

std::string caseName(const testing::TestParamInfo<FaultCase>& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Command, TokenizeFaults, testing::ValuesIn(kCases), caseName);

#if !defined(_WIN32)
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Where memory runs out depends on the build, the C library and how the
// threads' work falls, so the limit moves in small steps over a range wide
// enough for each build. At every step the run ends by itself with status 1:
// huge.c is named, and each small file is either written whole or named too.
TEST(TokenizeOutOfMemory, EveryLimitNamesWhatFailedAndKeepsTheRest) {
#ifndef KARVELO_LARGE_INPUTS
    GTEST_SKIP() << "the sanitizers need more address space than the limits";
#endif
    TempDir dir;
    const std::string small = "int a = 1;\n";
    std::string smallOutput;
    for (const char* name : {"a.c", "z.c"}) {
        dir.write(name, small);
        smallOutput += std::string(name) + ":1:1: word int\n" + name + ":1:5: word a\n" + name + ":1:7: operator =\n" +
                       name + ":1:9: word 1\n" + name + ":1:10: special ;\n" + name + ":1:11: newline \\n\n";
    }
    dir.writeRepeated("huge.c", "\"", std::string(1024, 'x'), 60 * 1024);
    {
        std::ofstream closing(dir.path() / "huge.c", std::ios::app);
        closing << "\"\n";
    }
    const std::string aOutput = smallOutput.substr(0, smallOutput.size() / 2);
    const std::string zOutput = smallOutput.substr(smallOutput.size() / 2);
    int started = 0;
    for (long limit = 30'000; limit <= 80'000; limit += 250) {
        const ChildResult result = runChild(
            {"/bin/sh", "-c", "ulimit -v " + std::to_string(limit) + " && exec \"$0\" -j4 a.c huge.c z.c", kProgram},
            dir.path());
        const std::string at = "under ulimit -v " + std::to_string(limit) + ", it said:\n" + result.standardError;
        // Below some limit the program cannot be loaded at all.
        if (result.exitStatus == 127 && result.standardError.find("error while loading shared libraries") != std::string::npos)
            continue;
        ++started;
        EXPECT_EQ(result.exitStatus, 1) << at;
        bool saidA = false;
        bool saidZ = false;
        bool saidHuge = false;
        for (const std::string& line : linesOf(result.standardError)) {
            saidA = saidA || line == kCommand + "a.c: out of memory";
            saidZ = saidZ || line == kCommand + "z.c: out of memory";
            saidHuge = saidHuge || line == kCommand + "huge.c: out of memory";
            const bool known = line == kCommand + "a.c: out of memory" || line == kCommand + "z.c: out of memory" ||
                               line == kCommand + "huge.c: out of memory" ||
                               line.starts_with(kCommand + "can't start a thread: ");
            EXPECT_TRUE(known) << "unexpected line '" << line << "' " << at;
        }
        EXPECT_TRUE(saidHuge) << at;
        const std::string& output = result.standardOutput;
        EXPECT_TRUE(output.empty() || output.back() == '\n') << "a line cut short " << at;
        EXPECT_TRUE(saidA || output.starts_with(aOutput)) << "a.c's tokens are missing " << at;
        EXPECT_TRUE(saidZ || output.ends_with(zOutput)) << "z.c's tokens are missing " << at;
        if (testing::Test::HasFailure()) break; // one limit's story is enough
    }
    EXPECT_GT(started, 100) << "too few limits let the program start to tell anything";
}

// The system calls that name `file`, or use the descriptor it was opened on
// until its close, in the per-thread traces of strace -ff under `prefix`.
std::vector<std::string> callsFor(const TempDir& dir, const std::string& prefix, const std::string& file) {
    std::vector<std::string> calls;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (!entry.path().filename().string().starts_with(prefix)) continue;
        std::ifstream trace(entry.path());
        std::string descriptor; // "(3" while the file is open
        for (std::string line; std::getline(trace, line);) {
            const bool names = line.find('"' + file + '"') != std::string::npos;
            const bool uses = !descriptor.empty() && (line.find(descriptor + ",") != std::string::npos ||
                                                      line.find(descriptor + ")") != std::string::npos);
            if (!names && !uses) continue;
            // The C library asks for a descriptor's status by one call or another.
            std::string call = line.substr(0, line.find('('));
            if (call == "newfstatat" || call == "statx") call = "fstat";
            calls.push_back(call);
            if (names && line.starts_with("openat(")) descriptor = "(" + line.substr(line.rfind("= ") + 2);
            if (uses && line.starts_with("close(")) descriptor.clear();
        }
    }
    return calls;
}

// A small file of a walk is opened, looked at, read in one read, looked at
// again and closed: nothing opens it twice or looks it up by name.
TEST(TokenizeSystemCalls, SmallFileOfAWalkCostsFiveCalls) {
    if (runChild({"/bin/sh", "-c", "command -v strace"}, ".").exitStatus != 0)
        GTEST_SKIP() << "needs strace (Debian's strace)";
    TempDir dir;
    dir.write("tree/a.c", "int a;\n");
    dir.write("tree/b.c", "int b;\n");
    // LeakSanitizer, where the command has it, cannot run under ptrace.
    const ChildResult result = runChild(
        {"/bin/sh", "-c",
         R"sh(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec strace -ff -qq -o trace "$0" -j1 --count tree)sh",
         kProgram},
        dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(callsFor(dir, "trace", "tree/b.c"),
              (std::vector<std::string>{"openat", "fstat", "read", "fstat", "close"}));
}
#endif

TEST(TokenizeSizes, MaxTokenSizeTakesSuffixesAndRejectsTheRest) {
    TempDir dir;
    dir.write("w.c", std::string(5000, 'w') + "\n");
    const ChildResult fits = runChild({kProgram, "--count", "--max-token-size=5K", "w.c"}, dir.path());
    EXPECT_EQ(fits.exitStatus, 0) << fits.standardError;
    const ChildResult tooLong = runChild({kProgram, "--max-token-size=4999", "w.c"}, dir.path());
    EXPECT_EQ(tooLong.standardError, textModeLines(kCommand + "w.c:1:1: token longer than 4999; rest of w.c skipped\n"));
    EXPECT_EQ(tooLong.exitStatus, 1);
    for (const char* bad : {"", "x", "5KB", "-1", "1T", "99999999999999999999"}) {
        const ChildResult result = runChild({kProgram, "--max-token-size="s + bad, "w.c"}, dir.path());
        EXPECT_EQ(result.standardError.rfind(kCommand + "--max-token-size takes a size such as", 0), 0u) << bad;
        EXPECT_EQ(result.exitStatus, 2) << bad;
    }
}

} // namespace
