#include "editing_properties.h"

#include "fuzz_input.h"

#include <karvelo/document.h>
#include <karvelo/line_state.h>
#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using karvelo::OwnedToken;
using karvelo::Settings;
using karvelo::Token;
using karvelo::TokenKind;

namespace {

// The input's generic settings, then the same text as C and as C++.
std::vector<Settings> settingsOf(const FuzzSettings& decoded) {
    karvelo::Tokenizer tokenizer;
    configure(tokenizer, decoded);
    std::vector<Settings> all{tokenizer.settings()};
    for (const auto language : {Settings::Language::C, Settings::Language::Cpp}) {
        Settings settings;
        settings.language = language;
        settings.returnComments = decoded.returnComments;
        all.push_back(settings);
    }
    return all;
}

std::vector<OwnedToken> scanned(std::string_view text, const Settings& settings) {
    std::vector<OwnedToken> tokens;
    karvelo::scan(text, settings, [&](const Token& token) { tokens.emplace_back(token); });
    return tokens;
}

std::string where(const Settings& settings) { return " in language " + std::string(karvelo::name(settings.language)); }

std::string firstDifference(const std::vector<OwnedToken>& got, const std::vector<OwnedToken>& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const auto show = [](const std::vector<OwnedToken>& tokens, std::size_t i) {
        if (i >= tokens.size()) return std::string("nothing");
        return std::string(karvelo::name(tokens[i].kind)) + " \"" + escaped(tokens[i].text) + "\" at " + describe(tokens[i].begin);
    };
    return "token " + std::to_string(at) + " is " + show(got, at) + ", not " + show(expected, at);
}

std::string checkLossless(std::string_view text, const Settings& settings) {
    Settings kept = settings;
    kept.blanks = true;
    std::string joined;
    std::vector<OwnedToken> others;
    for (const OwnedToken& token : scanned(text, kept)) {
        if (token.begin.offset != static_cast<std::int64_t>(joined.size()))
            return "a lossless token begins at " + describe(token.begin) + ", not where the last ended" + where(settings);
        joined += token.text;
        if (token.kind == TokenKind::Blank || (token.kind == TokenKind::Comment && !settings.returnComments)) continue;
        others.push_back(token);
    }
    if (joined != text) return "the lossless tokens end at byte " + std::to_string(joined.size()) + where(settings);
    const std::vector<OwnedToken> plain = scanned(text, settings);
    if (others != plain) return "with blanks kept, " + firstDifference(others, plain) + where(settings);
    return {};
}

// A small generator the input seeds, so that a replay makes the same picks.
class Picks {
public:
    explicit Picks(std::string_view input) : state(std::hash<std::string_view>{}(input) | 1) {}
    std::size_t below(std::size_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return bound == 0 ? 0 : static_cast<std::size_t>(state % bound);
    }

private:
    std::uint64_t state;
};

std::string checkResumed(std::string_view text, const Settings& settings, Picks& picks) {
    const std::vector<OwnedToken> whole = scanned(text, settings);
    const std::vector<karvelo::LineState> states = karvelo::lineStates(text, settings);
    for (int pick = 0; pick < 4; ++pick) {
        const karvelo::LineState& state = states[picks.below(states.size())];
        std::vector<OwnedToken> expected;
        for (const OwnedToken& token : whole)
            if (token.begin.offset >= state.resumeAt.offset) expected.push_back(token);
        std::vector<OwnedToken> resumed;
        karvelo::scan(text, settings, state, [&](const Token& token) { resumed.emplace_back(token); });
        if (resumed != expected)
            return "resumed at " + describe(state.resumeAt) + ", " + firstDifference(resumed, expected) + where(settings);
    }
    return {};
}

// What replace() said it changed: the tokens before the change are as they
// were, and those past it the old ones, moved by the edit's bytes.
std::string changeFault(const std::vector<OwnedToken>& before, const std::vector<OwnedToken>& after,
                        const karvelo::Document::Change& change, std::int64_t delta) {
    if (change.first + change.removed > before.size() || after.size() != before.size() - change.removed + change.inserted)
        return "a change of " + std::to_string(change.removed) + " tokens for " + std::to_string(change.inserted) +
               " from token " + std::to_string(change.first) + " does not fit the token counts";
    for (std::size_t i = 0; i < change.first; ++i)
        if (after[i] != before[i]) return "token " + std::to_string(i) + ", before the change, is not as it was";
    for (std::size_t i = change.first + change.removed, j = change.first + change.inserted; i < before.size(); ++i, ++j)
        if (after[j].text != before[i].text || after[j].kind != before[i].kind ||
            after[j].begin.offset != before[i].begin.offset + delta)
            return "token " + std::to_string(j) + ", past the change, is not the old token " + std::to_string(i) + " moved";
    return {};
}

std::string checkDocument(std::string_view text, const Settings& settings, Picks& picks) {
    karvelo::Document document{std::string(text), settings};
    std::string expected(text);
    for (int edit = 0; edit < 4; ++edit) {
        const std::size_t offset = picks.below(expected.size() + 1);
        const std::size_t length = picks.below(8);
        // Bytes of the text itself, so that the edits put in what the input
        // is made of.
        const std::size_t from = picks.below(expected.size() + 1);
        const std::string inserted = expected.substr(from, picks.below(6));
        const std::vector<OwnedToken> before = scanned(expected, settings);
        const std::size_t removed = std::min(length, expected.size() - std::min(offset, expected.size()));
        const karvelo::Document::Change change = document.replace(offset, length, inserted);
        expected.replace(offset, length, inserted);
        if (document.text() != expected) return "a document's text after an edit is not the edited text" + where(settings);
        std::vector<OwnedToken> tokens;
        for (const Token& token : document.tokens()) tokens.emplace_back(token);
        const std::vector<OwnedToken> fresh = scanned(expected, settings);
        const std::string what = "after replacing " + std::to_string(length) + " bytes at " + std::to_string(offset) +
                                 " with \"" + escaped(inserted) + "\", ";
        if (tokens != fresh) return what + "the document's " + firstDifference(tokens, fresh) + where(settings);
        const std::string fault = changeFault(
            before, tokens, change, static_cast<std::int64_t>(inserted.size()) - static_cast<std::int64_t>(removed));
        if (!fault.empty()) return what + fault + where(settings);
    }
    return {};
}

} // namespace

std::string checkLosslessProperties(std::string_view input) {
    FuzzSettings decoded;
    const std::string_view text = decodeFuzzInput(input, decoded);
    return checkLossless(text, settingsOf(decoded).front());
}

std::string checkEditingProperties(std::string_view input) {
    FuzzSettings decoded;
    const std::string_view text = decodeFuzzInput(input, decoded);
    Picks picks(input);
    for (const Settings& settings : settingsOf(decoded)) {
        if (std::string failure = checkLossless(text, settings); !failure.empty()) return failure;
        if (std::string failure = checkResumed(text, settings, picks); !failure.empty()) return failure;
        if (std::string failure = checkDocument(text, settings, picks); !failure.empty()) return failure;
    }
    return {};
}
