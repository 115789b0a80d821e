// What karvelo-tokenize does when something goes wrong, as one table: each
// case sets up its files, runs the command through the shell (for limits,
// pipes and closed outputs) and checks its messages, its status and the
// output that must still be there.
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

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
    const char* name;
    // Run by /bin/sh in a folder holding a.c, b.c and big.c, with the
    // command as "$0".
    std::string script;
    std::string expectedErrors;
    int expectedStatus;
    std::vector<std::string> outputHas; // each somewhere in standard output
    long peakMemoryBelowKiB = 0;        // 0: not checked
    Needs needs = Needs::Nothing;
    ChildOutput output = ChildOutput::Captured;
};

const std::string kCommand = "karvelo-tokenize: ";

const FaultCase kCases[] = {
    {"missing file", R"sh("$0" a.c missing.c b.c)sh",
     kCommand + "can't open missing.c: No such file or directory\n", 1, {kSmallA, kSmallB}},
    {"folder, walked for its files", R"sh(mkdir -p dir/sub && printf 'f\n' >dir/sub/f.c && "$0" a.c dir b.c)sh", "", 0,
     {kSmallA + "dir/sub/f.c:1:1: word f\ndir/sub/f.c:1:2: newline \\n\n" + kSmallB}},
    {"unreadable file", R"sh(printf 'x\n' >locked.c && chmod 000 locked.c && "$0" a.c locked.c b.c)sh",
     kCommand + "can't open locked.c: Permission denied\n", 1, {kSmallA, kSmallB}, 0, Needs::NotRoot},
    {"unreadable folder", R"sh(mkdir locked && chmod 000 locked && "$0" a.c locked b.c; s=$?; chmod 700 locked; exit $s)sh",
     kCommand + "can't open locked: Permission denied\n", 1, {kSmallA, kSmallB}, 0, Needs::NotRoot},
    {"FIFO", R"sh(mkfifo fifo && { printf 'x y\n' >fifo & } && "$0" fifo b.c)sh", "", 0,
     {"fifo:1:1: word x\nfifo:1:3: word y\nfifo:1:4: newline \\n\n" + kSmallB}},
    {"/dev/zero with the size capped", R"sh("$0" --max-token-size=16M a.c /dev/zero b.c)sh",
     kCommand + "/dev/zero:1:1: token longer than 16M; rest of /dev/zero skipped\n", 1, {kSmallA, kSmallB},
     (16 + 64) * 1024},
    {"/dev/zero with no size cap, out of memory", R"sh(ulimit -v 600000 && "$0" --max-token-size=0 a.c /dev/zero b.c)sh",
     kCommand + "/dev/zero: out of memory\n", 1, {kSmallA, kSmallB}, 0, Needs::NoSanitizers},
    {"out of memory before the default cap, between two files", R"sh(ulimit -v 600000 && "$0" -j2 a.c /dev/zero b.c)sh",
     kCommand + "/dev/zero: out of memory\n", 1, {kSmallA, kSmallB}, 0, Needs::NoSanitizers},
    {"read error", R"sh("$0" a.c /proc/self/mem b.c)sh",
     kCommand + "can't read /proc/self/mem: Input/output error\n", 1, {kSmallA, kSmallB}},
    // The pipe holds the command back while big.c is cut short or grows.
    {"file that shrinks while it is read",
     R"sh({ "$0" big.c b.c 2>err; echo $? >status; } | { head -c 200000 >/dev/null; truncate -s 1000 big.c; cat; }
        cat err >&2; exit "$(cat status)")sh",
     kCommand + "big.c: file changed while it was read\n", 1, {"\nbig.c:", kSmallB}},
    {"file that grows while it is read",
     R"sh({ "$0" big.c b.c 2>err; echo $? >status; } | { head -c 200000 >/dev/null; printf 'z\n' >>big.c; cat; }
        cat err >&2; exit "$(cat status)")sh",
     kCommand + "big.c: file changed while it was read\n", 1, {"\nbig.c:524289:1: word z\n", kSmallB}},
    {"standard input twice", R"sh(printf 'x\n' | "$0" - b.c -)sh", "", 0,
     {"<stdin>:1:1: word x\n<stdin>:1:2: newline \\n\n" + kSmallB}},
    {"standard output closed", R"sh(exec >&- && "$0" a.c)sh",
     kCommand + "write error on standard output: Bad file descriptor\n", 1, {}},
    {"standard output closed, --version", R"sh(exec >&- && "$0" --version)sh",
     kCommand + "write error on standard output: Bad file descriptor\n", 1, {}},
    {"/dev/full", R"sh("$0" --format=json -j3 big.c a.c >/dev/full)sh",
     kCommand + "write error on standard output: No space left on device\n", 1, {}},
    {"/dev/full, --help", R"sh("$0" --help >/dev/full)sh",
     kCommand + "write error on standard output: No space left on device\n", 1, {}},
    {"/dev/full, --version", R"sh("$0" --version >/dev/full)sh",
     kCommand + "write error on standard output: No space left on device\n", 1, {}},
    {"standard output closed, --help", R"sh(exec >&- && "$0" --help)sh",
     kCommand + "write error on standard output: Bad file descriptor\n", 1, {}},
    {"closed pipe (EPIPE), --help", R"sh(exec "$0" --help)sh", "", 0, {}, 0, Needs::Nothing, ChildOutput::ClosedPipe},
    {"closed pipe (EPIPE), --version", R"sh(exec "$0" --version)sh", "", 0, {}, 0, Needs::Nothing,
     ChildOutput::ClosedPipe},
    {"closed pipe (EPIPE), one job", R"sh(exec "$0" -j1 big.c big.c missing.c big.c)sh", "", 0, {}, 0, Needs::Nothing,
     ChildOutput::ClosedPipe},
    {"closed pipe (EPIPE), four jobs", R"sh(exec "$0" -j4 big.c big.c missing.c big.c)sh", "", 0, {}, 0, Needs::Nothing,
     ChildOutput::ClosedPipe},
    {"pipe closed midway (EPIPE)sh", R"sh({ "$0" big.c; echo $? >status; } | head -c 10 >/dev/null; exit "$(cat status)")sh",
     "", 0, {}},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TokenizeFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(TokenizeFaults, SaysWhatFailedAndKeepsTheRest) {
    const FaultCase& c = GetParam();
    if (c.needs == Needs::NotRoot && geteuid() == 0) GTEST_SKIP() << "root reads whatever the permissions say";
#ifndef KARVELO_LARGE_INPUTS
    if (c.needs == Needs::NoSanitizers) GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
    TempDir dir;
    dir.write("a.c", "a\n");
    dir.write("b.c", "b\n");
    if (c.script.find("big.c") != std::string::npos) dir.writeRepeated("big.c", "", kBigLine, kBigLines);
    const ChildResult result = runChild({"/bin/sh", "-c", c.script, kProgram}, dir.path(), ChildInput::closed(), c.output);
    EXPECT_EQ(result.standardError, c.expectedErrors);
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

TEST(TokenizeSizes, MaxTokenSizeTakesSuffixesAndRejectsTheRest) {
    TempDir dir;
    dir.write("w.c", std::string(5000, 'w') + "\n");
    const ChildResult fits = runChild({kProgram, "--count", "--max-token-size=5K", "w.c"}, dir.path());
    EXPECT_EQ(fits.exitStatus, 0) << fits.standardError;
    const ChildResult tooLong = runChild({kProgram, "--max-token-size=4999", "w.c"}, dir.path());
    EXPECT_EQ(tooLong.standardError, kCommand + "w.c:1:1: token longer than 4999; rest of w.c skipped\n");
    EXPECT_EQ(tooLong.exitStatus, 1);
    for (const char* bad : {"", "x", "5KB", "-1", "1T", "99999999999999999999"}) {
        const ChildResult result = runChild({kProgram, "--max-token-size="s + bad, "w.c"}, dir.path());
        EXPECT_EQ(result.standardError.rfind(kCommand + "--max-token-size takes a size such as", 0), 0u) << bad;
        EXPECT_EQ(result.exitStatus, 2) << bad;
    }
}

} // namespace
