// The scan table: each row a text, its settings and the tokens it gives,
// through next(), the range, nextToken() and scan(), from every source.

#include "support/guarded_bytes.h"
#include "support/scan_checks.h"
#include "support/scan_table.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;
using namespace karvelo::checks;
using karvelo::Position;
using karvelo::Token;
using karvelo::TokenKind;
using karvelo::Tokenizer;

namespace {

// ---- The scan table ---------------------------------------------------------

// The rows are tests/data/scan_table.json's, which the Python tests read too.

struct RowSource {
    const ScanCase* row;
    const Source* source;
};

void PrintTo(const RowSource& p, std::ostream* os) { *os << p.row->name << " from " << p.source->name; }

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Every row from every source; a copy of a text holding a NUL would see only
// its start, which TokenizerSource.CopyOfTextEndsAtFirstNul checks.
std::vector<RowSource> everyRowFromEverySource() {
    std::vector<RowSource> out;
    for (const ScanCase& row : scanTable())
        for (const Source& source : kSources)
            if (source.via != Via::Copy || !holdsNul(row.text)) out.push_back({&row, &source});
    return out;
}

class ScanTable : public testing::TestWithParam<RowSource> {
protected:
    const ScanCase& row() const { return *GetParam().row; }

    // A tokenizer with the row's settings, its text attached from the source.
    Tokenizer& attached(Tokenizer& tokenizer) {
        row().configure(tokenizer);
        EXPECT_TRUE(keeper.attach(tokenizer, *GetParam().source, row().text));
        return tokenizer;
    }

    SourceKeeper keeper;
};

TEST_P(ScanTable, NextGivesTheRowsTokens) {
    Tokenizer tokenizer;
    const Scan scan = scanByNext(attached(tokenizer), row().text);
    EXPECT_EQ(rendered(scan.tokens), row().tokens);
    EXPECT_EQ(scan.lines, row().lines);
    EXPECT_EQ(scan.braces, row().braces);
    EXPECT_EQ(scan.error, "");
    EXPECT_EQ(place(scan.end.begin), place(endOf(row().text))) << "End stands where the text ends";
    EXPECT_EQ(place(scan.end.end), place(endOf(row().text)));
}

TEST_P(ScanTable, RangeForGivesWhatNextGives) {
    Tokenizer byNext;
    const Scan expected = scanByNext(attached(byNext), row().text);
    Tokenizer byRange;
    const Scan scan = scanByRange(attached(byRange), row().text);
    EXPECT_EQ(rendered(scan.tokens), rendered(expected.tokens));
    EXPECT_EQ(place(scan.end.begin), place(expected.end.begin));
    EXPECT_EQ(scan.lines, expected.lines);
    EXPECT_EQ(scan.braces, expected.braces);
}

TEST_P(ScanTable, NextTokenWithItsPositionAndKindAgreesWithNext) {
    Tokenizer byNext;
    const Scan expected = scanByNext(attached(byNext), row().text);
    std::vector<Placed> expectedPlaced = placed(expected.tokens);
    expectedPlaced.push_back({"", place(expected.end.begin), TokenKind::End});
    Tokenizer byNextToken;
    EXPECT_EQ(scanByNextToken(attached(byNextToken), row().text.size()), expectedPlaced);
    EXPECT_EQ(byNextToken.nextToken(), "") << "the end is sticky";
    EXPECT_EQ(byNextToken.getLineCount(), expected.lines);
    EXPECT_EQ(byNextToken.getBraceDepth(), expected.braces);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, ScanTable, testing::ValuesIn(everyRowFromEverySource()),
                         [](const testing::TestParamInfo<RowSource>& info) {
                             return std::string(info.param.row->name) + "_" + info.param.source->name;
                         });

// The table's short texts are copied behind the reader's sentinel; each
// again, long enough to be scanned in place where it lies, must give the same
// tokens between unreadable pages as on the heap, through next() and scan().
TEST(TokenizerGuardedText, RowsScannedInPlaceReadNothingOutsideTheirBytes) {
    for (const ScanCase& row : scanTable()) {
        SCOPED_TRACE(row.name);
        const std::string text = row.text + std::string(40, ' ') + "\n" + row.text;
        Tokenizer onHeap;
        row.configure(onHeap);
        onHeap.attachText(text);
        const Snapshots expected = rendered(scanByNext(onHeap, text).tokens);
        for (const GuardedBytes::Guard guard : {GuardedBytes::Guard::Before, GuardedBytes::Guard::After}) {
            const GuardedBytes bytes(text, guard);
            Tokenizer guarded;
            row.configure(guarded);
            guarded.attachView(bytes.view());
            EXPECT_EQ(rendered(scanByNext(guarded, text).tokens), expected);
            std::vector<Seen> scanned;
            karvelo::scan(bytes.view(), guarded.settings(), [&](const Token& token) { scanned.push_back(seen(token)); });
            EXPECT_EQ(rendered(scanned), expected);
        }
    }
}

// ---- The same table through scan() ----------------------------------------

class ScanFunctionTable : public testing::TestWithParam<const ScanCase*> {};

// scan() takes the settings that the row's setters leave in a tokenizer, and
// gives the row's tokens, each a view of the text at its offset.
TEST_P(ScanFunctionTable, ScanGivesTheRowsTokens) {
    const ScanCase& row = *GetParam();
    Tokenizer configured;
    row.configure(configured);
    const auto bytes = std::make_unique<char[]>(row.text.size() + 1);
    std::ranges::copy(row.text, bytes.get());
    const std::string_view text(bytes.get(), row.text.size());
    std::vector<Seen> tokens;
    std::size_t misplaced = 0;
    const karvelo::ScanSummary summary = karvelo::scan(text, configured.settings(), [&](const Token& token) {
        misplaced += token.text.data() != text.data() + token.begin.offset;
        tokens.push_back(seen(token));
    });
    EXPECT_EQ(rendered(tokens), row.tokens);
    EXPECT_EQ(misplaced, 0u) << "tokens that do not view the text";
    EXPECT_EQ(summary.tokens, tokens.size());
    EXPECT_EQ(summary.lineCount, row.lines);
    EXPECT_EQ(summary.braceDepth, row.braces);
    EXPECT_FALSE(summary.stopped);
}

std::vector<const ScanCase*> everyRow() {
    std::vector<const ScanCase*> rows;
    for (const ScanCase& row : scanTable()) rows.push_back(&row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanFunctionTable, testing::ValuesIn(everyRow()),
                         [](const testing::TestParamInfo<const ScanCase*>& info) { return info.param->name; });

// A callback that answers false ends the scan after that token, with the
// counts up to it.
TEST(ScanFunction, CallbackStopsTheScan) {
    const std::string text = "a {\nb {\nc {\nd";
    std::vector<std::string> seenTexts;
    const karvelo::ScanSummary summary = karvelo::scan(text, {}, [&](const Token& token) {
        seenTexts.push_back(token.str());
        return token.text != "b";
    });
    EXPECT_EQ(seenTexts, (std::vector<std::string>{"a", "{", "\n", "b"}));
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.tokens, 4u);
    EXPECT_EQ(summary.lineCount, 1);
    EXPECT_EQ(summary.braceDepth, 1);
}

} // namespace
