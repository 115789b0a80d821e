// karvelo-tokenize's HTML page as it writes it: whole, escaped, in chunks of
// lines with their numbers, and holding the tokens of the JSON output.

#include "support/child_process.h"
#include "support/html_page.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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
    // The skipped line is a line break, the blanks before x two dots; the
    // four lines are one chunk.
    EXPECT_TRUE(contains(page, "<n title=43>\n</n><n title=44>\n</n>\xC2\xB7\xC2\xB7<w title=47>x</w>")) << page;
    EXPECT_TRUE(contains(page, "</code><pre class=gutter>1\n2\n3\n4</pre></div>\n</section>")) << page;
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
        {"no tokens", "  \n\n\t", {"--special=;"}, {}},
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
    }
}

} // namespace
