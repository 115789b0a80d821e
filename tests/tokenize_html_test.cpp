// karvelo-tokenize's HTML page as it writes it: whole, escaped, in chunks of
// lines with their numbers, long lines in parts, holding the tokens of the
// JSON output and drawn from the text itself.

#include "support/child_process.h"
#include "support/html_page.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kProgram = KARVELO_TOKENIZE_PATH;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++count;
    return count;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(TokenizeHtml, PageStandsAloneAndHoldsTheTokens) {
    TempDir dir;
    dir.write("page.c", kPageFixture);
    const ChildResult result = runChild({kProgram, "--format=html", "--comments", "page.c"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string& page = result.standardOutput;
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
    EXPECT_TRUE(page.ends_with("</body></html>\n"));
    for (const char* fetch : {"<link", "src=", "href=", "url(", "@import", "@font-face", "fetch(", "XMLHttpRequest"})
        EXPECT_FALSE(contains(page, fetch)) << fetch;
    // Its one script, inline, in the head.
    EXPECT_EQ(occurrences(page, "<script"), 1u);
    EXPECT_LT(page.find("</script>"), page.find("<body>"));
    EXPECT_TRUE(contains(page, "<section><h2>page.c</h2>"));
    // The same tokens as JSON gives, in order, where the page draws them.
    const ChildResult json = runChild({kProgram, "--format=json", "--comments", "page.c"}, dir.path());
    EXPECT_EQ(pageTokens(page), withoutFile(jsonTokens(json.standardOutput)));
    // The blanks before x are the text's two spaces, and the tab before the
    // comment its tab; the four lines are one chunk.
    EXPECT_TRUE(contains(page, "<n title=43>\n</n><n title=44>\n</n>  <w title=47>x</w>")) << page;
    EXPECT_TRUE(contains(page, "</l><d title=68>;</d>\t<c title=70>/* c */</c>")) << page;
    EXPECT_TRUE(contains(page, "</code><pre class=gutter>1\n2\n3\n4</pre></div>\n</section>")) << page;
    EXPECT_EQ(readPage(page).texts, std::vector<std::string>{kPageFixture});
}

// A name and a text with HTML's own characters, a script, and bytes outside
// UTF-8, in the page's second section.
TEST(TokenizeHtml, NamesAndTextAreEscaped) {
    TempDir dir;
    dir.write("page.c", kPageFixture);
    const std::string hostileName = "b<&>\xFE<script>.c";
    dir.write(hostileName, "\xFF<\n\"</code><script>alert(1)</script>\" x\x01y\n");
    const ChildResult result = runChild({kProgram, "--format=html", "--comments", "page.c", hostileName}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string& page = result.standardOutput;
    EXPECT_TRUE(page.ends_with("</body></html>\n"));
    EXPECT_EQ(occurrences(page, "<script"), 1u) << page;
    EXPECT_EQ(occurrences(page, "</code>"), 2u) << page;
    EXPECT_TRUE(contains(page, "<section><h2>b&lt;&amp;&gt;<span class=\"x\">\\xfe</span>&lt;script&gt;.c</h2>")) << page;
    EXPECT_TRUE(contains(page, "<o title=0><span class=\"x\">\\xff</span>&lt;</o>")) << page;
    EXPECT_TRUE(contains(page, "<o title=39><span class=\"x\">\\x01</span></o>")) << page;
    const ChildResult json = runChild({kProgram, "--format=json", "--comments", "page.c", hostileName}, dir.path());
    const DrawnPage drawn = readPage(page);
    EXPECT_EQ(drawn.sections.size(), 2u);
    EXPECT_EQ(drawn.tokens, asOnThePage(jsonTokens(json.standardOutput)));
}

// A long text comes in chunks of a hundred lines, each ending where a line
// starts, so a token or gap that spans lines stays in one chunk or goes on
// in the next; the gutters number the lines throughout.
TEST(TokenizeHtml, LongTextsComeInChunksOfLines) {
    using Chunks = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        Chunks chunks;
    };
    const std::string lines94 = repeated("x;\n", 94);
    const Case cases[] = {
        {"whole chunks and the rest", repeated("x;\n", 250), {}, {{1, 100}, {101, 200}, {201, 250}}},
        {"exactly one chunk", repeated("x;\n", 100), {}, {{1, 100}}},
        {"a literal across the chunk's end",
         lines94 + "s = \"" + repeated("\n", 10) + "\";\n" + repeated("y\n", 10), {}, {{1, 105}, {106, 115}}},
        {"skipped comment lines across the chunk's end", lines94 + "/*" + repeated("\n", 30) + "*/ z\n", {},
         {{1, 100}, {101, 125}}},
        {"blank lines that newlines do not end", repeated("a\n\n\n", 70) + "b", {"--special=;"},
         {{1, 100}, {101, 200}, {201, 211}}},
        {"no newline at the end", "a\nb", {}, {{1, 2}}},
        {"blanks alone, which are drawn as they are", "  \n\n\t", {"--special=;"}, {{1, 3}}},
        {"no text", "", {}, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.write("long.c", c.text);
        std::vector<std::string> html = {kProgram, "--format=html"}, json = {kProgram, "--format=json"};
        html.insert(html.end(), c.options.begin(), c.options.end());
        json.insert(json.end(), c.options.begin(), c.options.end());
        html.push_back("long.c");
        json.push_back("long.c");
        const ChildResult page = runChild(html, dir.path());
        ASSERT_EQ(page.exitStatus, 0) << c.what << page.standardError;
        const DrawnPage drawn = readPage(page.standardOutput);
        ASSERT_EQ(drawn.sections.size(), 1u) << c.what;
        Chunks chunks;
        for (const DrawnPage::Chunk& chunk : drawn.sections[0]) chunks.emplace_back(chunk.firstLine, chunk.lastLine);
        EXPECT_EQ(chunks, c.chunks) << c.what;
        EXPECT_EQ(drawn.tokens, asOnThePage(jsonTokens(runChild(json, dir.path()).standardOutput))) << c.what;
        EXPECT_EQ(drawn.texts[0], c.text) << c.what;
    }
}

// The page is the text: every byte where the source has it, as the source's
// own characters (CR as &#13;, which the parser keeps as a character), in
// every language, from a file and from a pipe, as the command reads them. The tokens are those of the
// JSON output for the same options. Comments that were not asked for are
// the text they are, in no element.
TEST(TokenizeHtml, PageIsTheTextByteForByte) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> options;
    };
    const std::string crlf = "typedef unsigned int u;\r\n\tx = 1; /* c */\r\n// done\r\n";
    const Case cases[] = {
        {"the fixture, comments skipped", kPageFixture, {}},
        {"CR LF line ends", crlf, {}},
        {"CR LF line ends in C", crlf, {"--language=c"}},
        {"CR LF line ends in C++, comments as tokens", crlf, {"--language=c++", "--comments"}},
        {"tabs, form feed, NUL and a lone CR", "\tint\ta;\f\n\t\tb\r c;\0\n", {}},
        {"bytes outside UTF-8 and controls in a skipped comment", "a /* \xFF\x01 \xC3\xA9 */ b // \x7F\n", {}},
        {"the same in C", "a /* \xFF\x01 \xC3\xA9 */ b // \x7F\n", {"--language=c"}},
        {"splices in C", "int a \\\n = 1; /\\\n* c *\\\n/ b\n", {"--language=c"}},
        {"dropped newlines", "a\n\n  b\n", {"--special=;"}},
        {"no newline at the end", "x /* open", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.write("text.c", c.text);
        std::vector<std::string> html = {kProgram, "--format=html"}, json = {kProgram, "--format=json"};
        html.insert(html.end(), c.options.begin(), c.options.end());
        json.insert(json.end(), c.options.begin(), c.options.end());
        json.push_back("text.c");
        const std::vector<nlohmann::json> expected = asOnThePage(jsonTokens(runChild(json, dir.path()).standardOutput));
        for (const bool piped : {false, true}) {
            std::vector<std::string> args = html;
            args.push_back(piped ? "-" : "text.c");
            const ChildResult page =
                runChild(args, dir.path(), piped ? ChildInput::pipeHolding(c.text) : ChildInput::closed());
            ASSERT_EQ(page.exitStatus, 0) << c.what << page.standardError;
            const DrawnPage drawn = readPage(page.standardOutput);
            EXPECT_EQ(drawn.texts, std::vector<std::string>{textModeInput(c.text)}) << c.what << (piped ? ", piped" : "");
            EXPECT_EQ(drawn.tokens, expected) << c.what << (piped ? ", piped" : "");
            EXPECT_FALSE(contains(page.standardOutput, "\\x0d")) << c.what;
            const bool commentsAsked = std::find(c.options.begin(), c.options.end(), "--comments") != c.options.end();
            EXPECT_EQ(contains(page.standardOutput, "<c title="), commentsAsked) << c.what;
        }
    }
}

// The page boxes the tokens the options ask for, of every kind: with
// --blanks the blanks too, and the comments, as the JSON output gives them.
TEST(TokenizeHtml, BlanksAndCommentsAreTokensWhenAskedFor) {
    const std::vector<std::vector<std::string>> optionSets = {
        {"--blanks"}, {"--blanks", "--comments"}, {"--comments"}, {"--blanks", "--language=c++"}};
    TempDir dir;
    dir.write("page.c", kPageFixture);
    for (const std::vector<std::string>& options : optionSets) {
        std::vector<std::string> html = {kProgram, "--format=html"}, json = {kProgram, "--format=json"};
        html.insert(html.end(), options.begin(), options.end());
        json.insert(json.end(), options.begin(), options.end());
        html.push_back("page.c");
        json.push_back("page.c");
        const ChildResult page = runChild(html, dir.path());
        ASSERT_EQ(page.exitStatus, 0) << options[0] << page.standardError;
        const DrawnPage drawn = readPage(page.standardOutput);
        EXPECT_EQ(drawn.tokens, asOnThePage(jsonTokens(runChild(json, dir.path()).standardOutput))) << options[0];
        EXPECT_EQ(drawn.texts, std::vector<std::string>{kPageFixture}) << options[0];
        const bool blanks = options[0] == "--blanks";
        EXPECT_EQ(contains(page.standardOutput, "<e title="), blanks) << options[0];
        EXPECT_TRUE(contains(page.standardOutput, "<c title=")) << options[0];
    }
}

// The columns a monospace page draws `line` in, up to `bytes` of it, with
// tab stops `tabWidth` apart: a UTF-8 character one.
std::size_t drawnColumns(const std::string& line, std::size_t bytes, std::size_t tabWidth) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == '\t') column = (column / tabWidth + 1) * tabWidth;
        else if (byte < 0x80 || byte >= 0xC0) ++column;
    }
    return column;
}

// A long line goes on in parts, each begun at the first tab stop 4096
// columns or more into the line or the last part, where a token or the text
// between tokens begins, so that the browser lays out only the parts near the
// screen and a tab in a part stops where it would in the line. A part ends
// before a newline, and a short line has none. The page still holds the text
// and the tokens.
TEST(TokenizeHtml, LongLinesComeInPartsAtTabStops) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        std::size_t tabWidth;
    };
    const std::string statement = "\tx1 = f(a, \"s\"); /* c */ ";
    const std::string line = repeated(statement, 700); // over 20000 columns, five parts
    const Case cases[] = {
        {"one long line", line + "\n", {}, 8},
        {"tab stops four apart", line + "\n", {"--tab-width=4"}, 4},
        {"tab stops three apart, comments as tokens", line + "\n", {"--tab-width=3", "--comments"}, 3},
        {"short lines around long ones", "a\n" + line + "\nb;\n" + line, {}, 8},
        {"a literal across lines in a long line",
         repeated(statement, 200) + "\"x\ny\" " + repeated(statement, 200) + "\n", {}, 8},
        {"blanks as tokens", line + "\n", {"--blanks"}, 8},
        {"short lines only", repeated("  x = y + 1; /* z */\n", 2000), {}, 8},
    };
    // A part is due from 4096 columns on; the statement's tokens reach a tab
    // stop well within a statement's columns of that.
    constexpr std::size_t kFrom = 4096, kBefore = 4096 + 64;
    TempDir dir;
    for (const Case& c : cases) {
        dir.write("long.c", c.text);
        std::vector<std::string> html = {kProgram, "--format=html"}, json = {kProgram, "--format=json"};
        html.insert(html.end(), c.options.begin(), c.options.end());
        json.insert(json.end(), c.options.begin(), c.options.end());
        html.push_back("long.c");
        json.push_back("long.c");
        const ChildResult page = runChild(html, dir.path());
        ASSERT_EQ(page.exitStatus, 0) << c.what << page.standardError;
        const DrawnPage drawn = readPage(page.standardOutput);
        ASSERT_EQ(drawn.sections.size(), 1u) << c.what;
        EXPECT_EQ(drawn.texts[0], c.text) << c.what;
        EXPECT_EQ(drawn.tokens, asOnThePage(jsonTokens(runChild(json, dir.path()).standardOutput))) << c.what;
        std::vector<std::size_t> starts;
        for (const DrawnPage::Chunk& chunk : drawn.sections[0])
            starts.insert(starts.end(), chunk.partStarts.begin(), chunk.partStarts.end());
        auto next = starts.begin();
        for (std::size_t lineStart = 0; lineStart < c.text.size();) {
            const std::size_t lineEnd = std::min(c.text.find('\n', lineStart), c.text.size());
            const std::string text = c.text.substr(lineStart, lineEnd - lineStart);
            std::size_t last = 0;
            for (; next != starts.end() && *next <= lineEnd; ++next) {
                const std::size_t column = drawnColumns(text, *next - lineStart, c.tabWidth);
                EXPECT_EQ(column % c.tabWidth, 0u) << c.what << ": a part at column " << column;
                EXPECT_GE(column - last, kFrom) << c.what << ": a part at column " << column;
                EXPECT_LT(column - last, kBefore) << c.what << ": a part at column " << column;
                last = column;
            }
            EXPECT_LT(drawnColumns(text, text.size(), c.tabWidth) - last, kBefore)
                << c.what << ": the line at " << lineStart << " goes on past its last part";
            lineStart = lineEnd + 1;
        }
    }
}

// --tab-width sets the page's tab stops; a width of its own is refused.
TEST(TokenizeHtml, TabWidthSetsTheTabStops) {
    TempDir dir;
    dir.write("tabs.c", "\tx;\n");
    const ChildResult standard = runChild({kProgram, "--format=html", "tabs.c"}, dir.path());
    EXPECT_TRUE(contains(standard.standardOutput, ".chunk code { font: inherit; white-space: pre; tab-size: 8;"));
    EXPECT_FALSE(contains(standard.standardOutput, ".chunk code { tab-size:"));
    const ChildResult four = runChild({kProgram, "--format=html", "--tab-width=4", "tabs.c"}, dir.path());
    EXPECT_TRUE(contains(four.standardOutput, "</style>")) << four.standardError;
    const std::size_t setting = four.standardOutput.find(".chunk code { tab-size: 4; }\n");
    EXPECT_LT(setting, four.standardOutput.find("</style>")) << "it comes after the style's own, which it overrides";
    EXPECT_EQ(readPage(four.standardOutput).texts, std::vector<std::string>{"\tx;\n"});
    for (const char* width : {"--tab-width=0", "--tab-width=65", "--tab-width=x", "--tab-width=4x", "--tab-width=-1"}) {
        const ChildResult refused = runChild({kProgram, "--format=html", width, "tabs.c"}, dir.path());
        EXPECT_EQ(refused.exitStatus, 2) << width;
        EXPECT_TRUE(contains(refused.standardError, "--tab-width takes a whole number from 1 to 64")) << refused.standardError;
    }
}

} // namespace
