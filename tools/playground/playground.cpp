// The playground's side in WebAssembly: the tokenizer and the HTML page's
// writer, the same code as karvelo-tokenize's --format=html, behind a few
// plain C functions for the page's script. Each answer is NUL-terminated
// and stays valid until the next call that answers.

#include "html_page.h"
#include "tokenizer_setup.h"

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
    // The command's options that the page offers; no size limit, as a
    // tokenizer has by default.
    karvelo::tokenize::Options options;
    options.angleMode = angle != 0;
    if (hasSpecial) {
        std::string chars;
        std::string error;
        if (!karvelo::tokenize::readSpecialChars(special, chars, error)) return answerWith("error: " + error);
        options.specialChars = std::move(chars);
    }
    options.singleQuotes = singleQuotes != 0;
    options.comments = comments != 0;
    options.maxTokenSize = 0;
    karvelo::Tokenizer tokenizer;
    karvelo::tokenize::configureTokenizer(tokenizer, options);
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
