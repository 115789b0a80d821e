// Why a scan stops: sources that cannot be read, reads that fail, streams
// that throw, and the action a descriptor runs before a read that would wait.

#include "support/scan_checks.h"
#include "support/temp_dir.h"
#include "trickle_stream.h"

#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace std::string_literals;
using namespace karvelo::checks;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;

namespace {

// ---- Errors -----------------------------------------------------------------

TEST(TokenizerErrors, StreamThatEndsAfterItsFirstBlockJustEnds) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<FailingAfterFirstBlock>(Failure::Ends)));
    const Scan scan = scanByNext(tokenizer, "abc def ");
    EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:4 word abc", "1:5-1:8 word def"}));
    EXPECT_EQ(place(scan.end.begin), "1:9@8");
    EXPECT_EQ(scan.error, "");
}

TEST(TokenizerErrors, StreamThatThrowsEndsTheTextWithItsReason) {
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach(streamOf<FailingAfterFirstBlock>(Failure::Throws)));
    Scan scan;
    EXPECT_NO_THROW(scan = scanByNext(tokenizer, "abc def "));
    EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:4 word abc", "1:5-1:8 word def"}));
    EXPECT_EQ(place(scan.end.begin), "1:9@8");
    EXPECT_EQ(scan.error, "disk on fire");
}

// A caller's stream may be set to throw on any state bit. Its state still
// follows the reads (eofbit at the end, badbit when its buffer fails), but the
// throws that this asks for stay inside the reader: the scan ends, or stops
// with the buffer's own reason, and the stream keeps the mask it was given.
TEST(TokenizerErrors, StreamSetToThrowEndsAsAnyOtherStream) {
    using State = std::ios::iostate;
    const State masks[] = {std::ios::eofbit, std::ios::failbit, std::ios::badbit,
                           std::ios::eofbit | std::ios::failbit | std::ios::badbit};
    // Longer than a block of the reader's, so that a read meets a buffer that
    // grew, and moved, under it.
    const std::string text = "int x;\n" + std::string(200'000, 'a') + " b\n";
    Tokenizer inMemory;
    inMemory.attachView(text);
    const Snapshots expected = rendered(scanByNext(inMemory, text).tokens);
    for (const State mask : masks) {
        SCOPED_TRACE("exceptions " + std::to_string(static_cast<int>(mask)));
        auto stream = std::make_unique<std::istringstream>(text);
        stream->exceptions(mask);
        const std::istream& caller = *stream;
        Tokenizer tokenizer;
        ASSERT_TRUE(tokenizer.attach(std::move(stream)));
        Scan scan;
        EXPECT_NO_THROW(scan = scanByNext(tokenizer, text));
        EXPECT_EQ(rendered(scan.tokens), expected);
        EXPECT_EQ(scan.error, "");
        EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::None);
        EXPECT_TRUE(caller.eof());
        EXPECT_EQ(caller.exceptions(), mask);
    }

    struct Case {
        Failure failure;
        const char* error;
    };
    const Case failures[] = {
        {Failure::Ends, ""},
        {Failure::Throws, "disk on fire"},
        {Failure::TurnsBad, "the stream went bad while it was read"},
    };
    for (const State mask : masks) {
        for (const Case& c : failures) {
            SCOPED_TRACE("exceptions " + std::to_string(static_cast<int>(mask)) + ", expecting '" + c.error + "'");
            std::unique_ptr<std::istream> stream = streamOf<FailingAfterFirstBlock>(c.failure);
            stream->exceptions(mask);
            const std::istream& caller = *stream;
            Tokenizer tokenizer;
            ASSERT_TRUE(tokenizer.attach(std::move(stream)));
            Scan scan;
            EXPECT_NO_THROW(scan = scanByNext(tokenizer, "abc def "));
            EXPECT_EQ(rendered(scan.tokens), (Snapshots{"1:1-1:4 word abc", "1:5-1:8 word def"}));
            EXPECT_EQ(scan.error, c.error);
            EXPECT_EQ(tokenizer.stopReason(), *c.error ? karvelo::StopReason::ReadFailed : karvelo::StopReason::None);
            EXPECT_EQ(caller.bad(), *c.error != '\0');
            EXPECT_EQ(caller.exceptions(), mask);
        }
    }
}

TEST(TokenizerErrors, UnopenableFileGivesTheSystemsReason) {
    TempDir dir;
    struct Case {
        std::string name;
        const char* reason;
    };
    const Case cases[] = {
        {(dir.path() / "missing.c").string(), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tokenizer tokenizer;
        EXPECT_FALSE(tokenizer.attach(c.name, true));
        EXPECT_EQ(tokenizer.error(), c.reason);
        const Token end = tokenizer.next();
        EXPECT_EQ(end.kind, TokenKind::End);
        EXPECT_EQ(place(end.begin), "1:1@0");
        EXPECT_EQ(tokenizer.error(), c.reason) << "the scan keeps the reason";

        EXPECT_TRUE(tokenizer.attach("x", false));
        EXPECT_EQ(tokenizer.error(), "") << "attach clears the error";
        EXPECT_EQ(tokenizer.nextToken(), "x");

        try {
            Tokenizer constructed(c.name, true);
            ADD_FAILURE() << "constructed over " << c.name;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "can't open " + c.name);
        }
    }
}

// Reading the process's own memory from offset 0, which nothing maps, fails
// with EIO: a read error on a file that opened.
TEST(TokenizerErrors, ReadErrorOnAFileEndsTheTextWithTheSystemsReason) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attach("/proc/self/mem", true)) << tokenizer.error();
    const Token end = tokenizer.next();
    EXPECT_EQ(end.kind, TokenKind::End) << render(seen(end));
    EXPECT_EQ(tokenizer.error(), "Input/output error");
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
}

// Why each source stopped, as a value and with the system's code where there
// is one; the text in error() is what it always was.
TEST(TokenizerErrors, StopReasonSaysWhyTheScanStopped) {
    using karvelo::StopReason;
    TempDir dir;
    const std::filesystem::path file = dir.writeText("ok.c", "abc def ");
    OpenDescriptor folder(dir.path());
    OpenDescriptor closed(file);
    const karvelo::Descriptor closedDescriptor = closed.get();
    closed.closeNow();
    struct Case {
        const char* name;
        std::function<bool(Tokenizer&)> attach;
        bool attaches;
        StopReason reason;
        std::string error;
        std::error_code code;
        // Where the stop stands: a token too long's start, the first byte a
        // failed read did not give, or the text's start.
        const char* at = "1:1@0";
    };
    const std::error_code none;
    const Case cases[] = {
        {"a file read to its end", [&](Tokenizer& t) { return t.attach(file.string(), true); }, true, StopReason::None, "", none},
        {"a missing file", [&](Tokenizer& t) { return t.attach((dir.path() / "missing.c").string(), true); }, false,
         StopReason::CouldNotOpen, "No such file or directory", std::make_error_code(std::errc::no_such_file_or_directory)},
        {"a folder", [&](Tokenizer& t) { return t.attach(dir.path().string(), true); }, false, StopReason::CouldNotOpen,
         "Is a directory", std::make_error_code(std::errc::is_a_directory)},
        {"a token too long", [&](Tokenizer& t) { t.setMaxTokenSize(2); return t.attach(file.string(), true); }, true,
         StopReason::TokenTooLong, "token at 1:1 longer than 2 bytes", none},
        {"no stream", [](Tokenizer& t) { return t.attach(std::unique_ptr<std::istream>()); }, false,
         StopReason::CouldNotOpen, "no stream", none},
        {"a stream that did not open",
         [&](Tokenizer& t) { return t.attach(std::make_unique<std::ifstream>(dir.path() / "missing.c")); }, false,
         StopReason::CouldNotOpen, "the stream failed to open or to read", none},
        {"a bad stream",
         [](Tokenizer& t) {
             auto stream = std::make_unique<std::istringstream>("x");
             stream->setstate(std::ios::badbit);
             return t.attach(std::move(stream));
         },
         false, StopReason::CouldNotOpen, "the stream is bad", none},
        {"a stream at its end",
         [](Tokenizer& t) {
             auto stream = std::make_unique<std::istringstream>("");
             stream->get();
             stream->clear(std::ios::eofbit);
             return t.attach(std::move(stream));
         },
         false, StopReason::CouldNotOpen, "the stream is at its end already", none},
        {"a stream that throws", [](Tokenizer& t) { return t.attach(streamOf<FailingAfterFirstBlock>(Failure::Throws)); }, true,
         StopReason::ReadFailed, "disk on fire", none, "1:9@8"},
        {"a stream that turns bad", [](Tokenizer& t) { return t.attach(streamOf<FailingAfterFirstBlock>(Failure::TurnsBad)); }, true,
         StopReason::ReadFailed, "the stream went bad while it was read", none, "1:9@8"},
        {"a closed descriptor", [&](Tokenizer& t) { return t.attachDescriptor(closedDescriptor); }, false,
         StopReason::CouldNotOpen, std::strerror(EBADF), std::make_error_code(std::errc::bad_file_descriptor)},
#if !defined(_WIN32)
        {"a folder's descriptor", [&](Tokenizer& t) { return t.attachDescriptor(folder.get()); }, false,
         StopReason::CouldNotOpen, "Is a directory", std::make_error_code(std::errc::is_a_directory)},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tokenizer tokenizer;
        EXPECT_EQ(c.attach(tokenizer), c.attaches);
        while (tokenizer.next().kind != TokenKind::End) {
        }
        EXPECT_EQ(tokenizer.stopReason(), c.reason);
        EXPECT_EQ(tokenizer.error(), c.error);
        EXPECT_EQ(tokenizer.stopCode(), c.code) << tokenizer.stopCode().message();
        const karvelo::Stop stop = tokenizer.stop();
        EXPECT_EQ(stop.reason, c.reason);
        EXPECT_EQ(stop.message, c.error);
        EXPECT_EQ(stop.code, c.code);
        EXPECT_EQ(static_cast<bool>(stop), c.reason != StopReason::None);
        EXPECT_EQ(place(stop.at), c.at);
        EXPECT_TRUE(tokenizer.attachView("x"));
        EXPECT_EQ(tokenizer.stopReason(), StopReason::None) << "attach starts afresh";
        EXPECT_EQ(tokenizer.stopCode(), none);
        EXPECT_FALSE(tokenizer.stop());
    }
}

#if !defined(_WIN32)
TEST(TokenizerErrors, ReadErrorOfADescriptorHasTheSystemsCode) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
    OpenDescriptor memory("/proc/self/mem");
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachDescriptor(memory.get())) << tokenizer.error();
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::ReadFailed);
    EXPECT_EQ(tokenizer.error(), "Input/output error");
    EXPECT_EQ(tokenizer.stopCode(), std::make_error_code(std::errc::io_error));
}
#endif

// A pipe whose writer is this test: the tokenizer asks before each read that
// would wait, and the action writes the rest, or throws.
class TestPipe {
public:
    TestPipe() {
#if defined(_WIN32)
        CreatePipe(&readEnd, &writeEnd, nullptr, 0);
#else
        int ends[2] = {-1, -1};
        if (pipe(ends) == 0) readEnd = ends[0], writeEnd = ends[1];
#endif
    }
    ~TestPipe() {
        closeWriter();
#if defined(_WIN32)
        CloseHandle(readEnd);
#else
        close(readEnd);
#endif
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    karvelo::Descriptor reader() const { return readEnd; }
    void write(std::string_view bytes) {
#if defined(_WIN32)
        DWORD written = 0;
        WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
#else
        EXPECT_EQ(::write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
#endif
    }
    void closeWriter() {
        if (writerClosed) return;
        writerClosed = true;
#if defined(_WIN32)
        CloseHandle(writeEnd);
#else
        close(writeEnd);
#endif
    }

private:
    karvelo::Descriptor readEnd{};
    karvelo::Descriptor writeEnd{};
    bool writerClosed = false;
};

TEST(TokenizerSource, DescriptorAsksBeforeAReadThatWouldWait) {
    TestPipe pipe;
    pipe.write("abc ");
    int asked = 0;
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachDescriptor(pipe.reader(), [&] {
        // Each time the pipe is empty: the first time, more text and the end.
        if (++asked == 1) {
            pipe.write("def\n");
            pipe.closeWriter();
        }
    }));
    std::vector<std::string> texts;
    for (const Token& token : tokenizer.tokens()) texts.push_back(token.str());
    EXPECT_EQ(texts, (std::vector<std::string>{"abc", "def", "\n"}));
    EXPECT_GE(asked, 1);
    EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::None);
}

TEST(TokenizerErrors, ActionBeforeAWaitThatThrowsStopsTheScan) {
    TestPipe pipe;
    pipe.write("abc de");
    Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.attachDescriptor(pipe.reader(), [] { throw std::runtime_error("output is gone"); }));
    std::vector<std::string> texts;
    for (const Token& token : tokenizer.tokens()) texts.push_back(token.str());
    EXPECT_EQ(texts, (std::vector<std::string>{"abc", "de"})) << "what was read before is kept";
    EXPECT_EQ(tokenizer.stopReason(), karvelo::StopReason::ReadFailed);
    EXPECT_EQ(tokenizer.error(), "output is gone");
}

TEST(TokenizerErrors, AttachReportsWhetherSourceIsUsable) {
    TempDir dir;
    Tokenizer tokenizer;
    EXPECT_FALSE(tokenizer.attach(std::unique_ptr<std::istream>())) << "null is no source";
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_TRUE(tokenizer.attach(dir.write("empty.c", "").string(), true));
    EXPECT_TRUE(tokenizer.attach("", false));
    EXPECT_TRUE(tokenizer.attachView(""));
    EXPECT_TRUE(tokenizer.attachText(""));
    EXPECT_TRUE(tokenizer.attach(std::make_unique<karvelo::TrickleStream>("", 0)));
    EXPECT_EQ(tokenizer.next().kind, TokenKind::End);
    EXPECT_EQ(tokenizer.error(), "");
}

} // namespace
