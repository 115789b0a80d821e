// The playground's side in WebAssembly: the tokenizer and the HTML page's
// writer, the same code as karvelo-tokenize's --format=html, behind a few
// plain C functions for the page's script. Each answer is NUL-terminated
// and stays valid until the next call that answers.

#include "html_page.h"

#include <karvelo/tokenizer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string answer;

const char* answerWith(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

// The special set as --special takes it: \n, \t and \\ stand for newline,
// tab and backslash. Sets `error` to the command's message when it cannot be
// read.
std::string unescapeSpecialChars(std::string_view value, std::string& error) {
    std::string chars;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            chars += value[i];
            continue;
        }
        if (++i == value.size()) {
            error = "--special ends in a lone backslash; write \\\\ for one";
            return chars;
        }
        switch (value[i]) {
        case 'n': chars += '\n'; break;
        case 't': chars += '\t'; break;
        case '\\': chars += '\\'; break;
        default: error = std::string("--special has an unknown escape '\\") + value[i] + "'"; return chars;
        }
    }
    return chars;
}

} // namespace

extern "C" {

// The page's style sheet, its script for a token's details, and its legend
// with the kinds' switches and the details box.
const char* karvelo_page_style() { return answerWith(karvelo::tokenize::htmlPageStyle()); }
const char* karvelo_page_script() { return answerWith(std::string(karvelo::tokenize::htmlPageScript())); }
const char* karvelo_page_legend() { return answerWith(karvelo::tokenize::htmlPageLegend()); }

// The section of `length` bytes of `text` as --format=html writes it for a
// file called `name`, under the settings of the command's options: --mode=angle
// (`angle`), --special (`special`, escaped as the option takes it, when
// `hasSpecial`; it wins over the mode), --no-single-quotes (`singleQuotes`
// false) and --comments. A special set that cannot be read answers its
// message, prefixed by "error: ".
const char* karvelo_tokens_html(const char* text, std::size_t length, const char* name, int angle, int hasSpecial,
                                const char* special, int singleQuotes, int comments) {
    karvelo::Tokenizer tokenizer;
    if (hasSpecial) {
        std::string error;
        const std::string chars = unescapeSpecialChars(special, error);
        if (!error.empty()) return answerWith("error: " + error);
        tokenizer.setSpecialChars(chars);
    } else if (angle) {
        tokenizer.setMode(karvelo::Tokenizer::kAngleMode);
    }
    if (!singleQuotes) tokenizer.setSingleQuotes(false);
    tokenizer.setReturnComments(comments != 0);
    tokenizer.attachView(std::string_view(text, length));

    std::string page;
    karvelo::tokenize::HtmlPageWriter writer(name);
    writer.begin(page);
    for (const karvelo::Token& token : tokenizer.tokens()) writer.token(page, token);
    writer.end(page);
    if (!tokenizer.error().empty()) return answerWith("error: " + tokenizer.error());
    return answerWith(std::move(page));
}

} // extern "C"
