// karvelo-tokenize's HTML page as it writes it: whole, escaped, and holding
// the tokens of the JSON output.

#include "support/child_process.h"
#include "support/html_page.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kProgram = KARVELO_TOKENIZE_PATH;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TokenizeHtml, PageStandsAloneAndHoldsTheTokens) {
    TempDir dir;
    dir.write("page.c", kPageFixture);
    const ChildResult result = runChild({kProgram, "--format=html", "--comments", "page.c"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string& page = result.standardOutput;
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
    EXPECT_TRUE(page.ends_with("</body></html>\n"));
    for (const char* fetch : {"<script", "<link", "src=", "href=", "url(", "@import", "@font-face"})
        EXPECT_FALSE(contains(page, fetch)) << fetch;
    EXPECT_TRUE(contains(page, "<section><h2>page.c</h2>"));
    // The same tokens as JSON gives, in order; the blanks between as dots
    // and line breaks.
    const ChildResult json = runChild({kProgram, "--format=json", "--comments", "page.c"}, dir.path());
    EXPECT_EQ(pageTokens(page), withoutFile(jsonTokens(json.standardOutput)));
    EXPECT_TRUE(contains(page, "title=\"newline 1:44 offset 43\">\n</span><span class=\"t k-newline\" title=\"newline 2:1 offset 44\">\n</span><span class=\"g\">\xC2\xB7\xC2\xB7</span><span class=\"t k-word\" title=\"word 3:3 offset 47\">x</span>"))
        << page;
}

// A name and a text with HTML's own characters and bytes outside UTF-8, in
// the page's second section.
TEST(TokenizeHtml, NamesAndTextAreEscaped) {
    TempDir dir;
    dir.write("page.c", kPageFixture);
    dir.write("b<&>\xFE.c", "\xFF<");
    const ChildResult result = runChild({kProgram, "--format=html", "--comments", "page.c", "b<&>\xFE.c"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string& page = result.standardOutput;
    EXPECT_TRUE(page.ends_with("</body></html>\n"));
    EXPECT_TRUE(contains(page, "<section><h2>b&lt;&amp;&gt;<span class=\"x\">\\xfe</span>.c</h2>")) << page;
    EXPECT_TRUE(contains(page, "\"><span class=\"x\">\\xff</span>&lt;</span>")) << page;
}

} // namespace
