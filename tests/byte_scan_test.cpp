// The scanner's block loops against their byte-by-byte twins, and its byte classes.

#include <karvelo/detail/byte_scan.h>
#include <karvelo/detail/char_class.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The block loops of byte_scan.h against their byte-by-byte twins, which
// must agree everywhere: runs of every length up to three blocks of sixteen,
// each ended by every byte value, from every alignment. Each text is built
// once per run and only its ending byte changes.

// The run skips, each against its byte-by-byte twin: runs of every length up
// to three blocks, at every alignment, each ended by every byte value.
struct RunSkip {
    const char* name;
    std::string runBytes;
    const char* (*blockwise)(const char*);
    const char* (*bytewise)(const char*);
};

TEST(ByteScan, RunSkipsStopWhereBytewiseSkipsStop) {
    const RunSkip skips[] = {
        {"word", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", karvelo::detail::byte_scan::skipWordChars,
         karvelo::detail::byte_scan::bytewise::skipWordChars},
        {"blank", " \t\v\f\r", karvelo::detail::byte_scan::skipBlanks, karvelo::detail::byte_scan::bytewise::skipBlanks},
    };
    for (const RunSkip& skip : skips) {
        for (std::size_t align = 0; align < 16; ++align) {
            for (std::size_t length = 0; length <= 48; ++length) {
                std::string text(align, '-');
                for (std::size_t i = 0; i < length; ++i) text += skip.runBytes[(i * 7 + length) % skip.runBytes.size()];
                const std::size_t ending = text.size();
                // Appended piece by piece: g++ 12 at -O3 takes `"?" + string` for an overlapping copy (-Wrestrict).
                text += '?';
                text.append(skip.runBytes, 0, 2);
                text += '-';
                text.append(16, '-'); // the readable slack a buffer keeps
                const char* start = text.data() + align;
                for (int byte = 0; byte < 256; ++byte) {
                    text[ending] = static_cast<char>(byte);
                    ASSERT_EQ(skip.blockwise(start) - start, skip.bytewise(start) - start)
                        << skip.name << ": align " << align << ", length " << length << ", byte " << byte;
                }
            }
        }
    }
}

// The word classification of a block, against its byte-by-byte twin: every
// byte value at every position of the block, among word characters and among
// bytes that are none.
TEST(ByteScan, WordStopsMarkWhatBytewiseMarks) {
    constexpr std::size_t kBlock = karvelo::detail::byte_scan::kStopBlock;
    for (const char background : {'w', '-'}) {
        std::string block(kBlock + 1, background);
        for (std::size_t at = 0; at < kBlock; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                block[at] = static_cast<char>(byte);
                ASSERT_EQ(karvelo::detail::byte_scan::wordStops(block.data()),
                          karvelo::detail::byte_scan::bytewise::wordStops(block.data()))
                    << "background '" << background << "', byte " << byte << " at " << at;
            }
            block[at] = background;
        }
    }
}

// The body skips of comments and literals, each against its byte-by-byte
// twin. Each gets the bytes that matter to it, the byte that opens its body
// (which stands before the text, as the scanner's window keeps it readable)
// and the text that closes a body.
struct BodySkip {
    std::string name;
    std::string alphabet; // the bytes that matter, and a plain one
    char opener;
    std::string closing;
    karvelo::detail::byte_scan::BodyRun (*blockwise)(const char* p, const char* limit);
    karvelo::detail::byte_scan::BodyRun (*bytewise)(const char* p, const char* limit);
    std::size_t blockBytes = 16; // what the block loop takes at a time
};

template <char delimiter> karvelo::detail::byte_scan::BodyRun literalBlockwise(const char* p, const char* limit) {
    return karvelo::detail::byte_scan::skipLiteralBody(p, limit, delimiter);
}
template <char delimiter> karvelo::detail::byte_scan::BodyRun literalBytewise(const char* p, const char* limit) {
    return karvelo::detail::byte_scan::bytewise::skipLiteralBody(p, limit, delimiter);
}

// The wide comment loop joins the table where the processor runs it.
std::vector<BodySkip> bodySkips() {
    std::vector<BodySkip> skips = {
        {"comment", "*/\\\nx", '/', "*/", karvelo::detail::byte_scan::skipCommentBody,
         karvelo::detail::byte_scan::bytewise::skipCommentBody},
        {"double-quoted literal", "\"\\\nx", '"', "\"", literalBlockwise<'"'>, literalBytewise<'"'>},
        {"single-quoted literal", "'\\\nx", '\'', "'", literalBlockwise<'\''>, literalBytewise<'\''>},
    };
#if defined(KARVELO_WIDE_BLOCKS)
    if (karvelo::detail::byte_scan::wide::usable())
        skips.push_back({"wide comment", "*/\\\nx", '/', "*/", karvelo::detail::byte_scan::wide::skipCommentBody,
                         karvelo::detail::byte_scan::bytewise::skipCommentBody, 32});
#endif
    return skips;
}

// Empty when both loops give the same run over `body` cut at `cut` bytes,
// else both runs. `body` stands in a window after the skip's opener, and the
// bytes past the cut, the rest of the body and then more of the bytes that
// matter, are ones neither loop may see.
std::string bodyRunsDiffer(const BodySkip& skip, const std::string& window, std::size_t cut) {
    const char* start = window.data() + 1;
    const char* limit = start + cut;
    const karvelo::detail::byte_scan::BodyRun block = skip.blockwise(start, limit);
    const karvelo::detail::byte_scan::BodyRun bytewise = skip.bytewise(start, limit);
    if (block.stop == bytewise.stop && block.newlines == bytewise.newlines && block.lastNewline == bytewise.lastNewline)
        return "";
    const auto describe = [start](const karvelo::detail::byte_scan::BodyRun& run) {
        return "stop at " + std::to_string(run.stop - start) + ", " + std::to_string(run.newlines) +
               " newlines, the last at " + (run.lastNewline ? std::to_string(run.lastNewline - start) : "none");
    };
    return skip.name + " \"" + window.substr(1) + "\" cut at " + std::to_string(cut) + ": blockwise " +
           describe(block) + "; bytewise " + describe(bytewise);
}

// The window a body stands in: the opener before it, and sixteen readable
// bytes and more past its end.
std::string windowFor(const BodySkip& skip, const std::string& body) {
    std::string window = skip.opener + body + '\n';
    for (int i = 0; i < 8; ++i) window += skip.alphabet;
    return window;
}

// Every text of up to six bytes from the alphabet, shifted through the first
// two blocks so that a pair (an escape, a star and its slash) falls across a
// block's end, and cut by a limit at each of its places.
TEST(ByteScan, BodySkipsStopAndCountWhereBytewiseSkipsDo) {
    for (const BodySkip& skip : bodySkips()) {
        for (std::size_t length = 0; length <= 6; ++length) {
            std::size_t patterns = 1;
            for (std::size_t i = 0; i < length; ++i) patterns *= skip.alphabet.size();
            for (std::size_t pattern = 0; pattern < patterns; ++pattern) {
                std::string body;
                for (std::size_t rest = pattern, i = 0; i < length; ++i, rest /= skip.alphabet.size())
                    body += skip.alphabet[rest % skip.alphabet.size()];
                for (std::size_t shift = 0; shift <= skip.blockBytes + 1; ++shift) {
                    const std::string window = windowFor(skip, std::string(shift, 'x') + body);
                    for (std::size_t cut = shift; cut <= shift + length; ++cut)
                        ASSERT_EQ(bodyRunsDiffer(skip, window, cut), "");
                }
            }
        }
    }
}

// Every byte value in a body of every length up to three blocks, with
// newlines among it, before the closing: the block compares must see no stop
// in a byte that is none.
TEST(ByteScan, BodySkipsPassEveryOtherByteWhereBytewiseSkipsDo) {
    for (const BodySkip& skip : bodySkips()) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t length = 0; length <= 3 * skip.blockBytes; ++length) {
                std::string text;
                for (std::size_t i = 0; i < length; ++i) text += i % 5 == 4 ? '\n' : static_cast<char>(byte);
                text += skip.closing + "xx";
                ASSERT_EQ(bodyRunsDiffer(skip, windowFor(skip, text), text.size()), "") << "byte " << byte;
            }
        }
    }
}

#if defined(KARVELO_WIDE_BLOCKS)
// The wide loops run where the processor has AVX2, unless KARVELO_NO_AVX2
// switches them off (ctest runs the scan tables once more that way).
TEST(ByteScan, WideLoopsRunWhereTheProcessorHasThemUnlessSwitchedOff) {
    const char* off = std::getenv("KARVELO_NO_AVX2");
    const bool switchedOff = off != nullptr && *off != '\0' && std::string_view(off) != "0";
    __builtin_cpu_init();
    const bool processorHasThem = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    EXPECT_EQ(karvelo::detail::byte_scan::wide::usable(), processorHasThem && !switchedOff)
        << "KARVELO_NO_AVX2=" << (off != nullptr ? off : "(unset)");
}
#endif

TEST(CharClass, AgreesWithStandardClassificationForEveryByte) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool ascii = byte < 0x80;
        EXPECT_EQ(karvelo::detail::char_class::isWhitespace(c), ascii && std::isspace(byte) != 0) << byte;
        EXPECT_EQ(karvelo::detail::char_class::isWordChar(c), ascii && (std::isalnum(byte) != 0 || byte == '_')) << byte;
    }
}

} // namespace
