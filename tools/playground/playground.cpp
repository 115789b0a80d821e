// The playground's side in WebAssembly: the command's HTML page, the same
// code as karvelo-tokenize's --format=html, behind a few plain C functions
// for the page's script. Each answer is NUL-terminated and stays valid until
// the next call that answers.

#include <karvelo/command.h>
#include <karvelo/settings.h>

#include <cstddef>
#include <optional>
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
const char* karvelo_page_style() { return answerWith(karvelo::command::htmlPage().style); }
const char* karvelo_page_script() { return answerWith(karvelo::command::htmlPage().script); }
const char* karvelo_page_legend() { return answerWith(karvelo::command::htmlPage().legend); }

// The section of `length` bytes of `text` as --format=html writes it for a
// file called `name`, under the settings of the command's options: --mode=angle
// (`angle`), --special (`special`, escaped as the option takes it, when
// `hasSpecial`; it wins over the mode), --no-single-quotes (`singleQuotes`
// false), --comments and --language (`language`: 0 generic, 1 C, 2 C++,
// which take none of the generic rules' settings, so those are left as they
// are by default). A special set that cannot be read answers its message,
// prefixed by "error: ".
const char* karvelo_tokens_html(const char* text, std::size_t length, const char* name, int angle, int hasSpecial,
                                const char* special, int singleQuotes, int comments, int language) {
    karvelo::Settings settings;
    if (language == 1 || language == 2) {
        settings.language = language == 1 ? karvelo::Settings::Language::C : karvelo::Settings::Language::Cpp;
        settings.returnComments = comments != 0;
        karvelo::command::HtmlSection section = karvelo::command::htmlSection(std::string_view(text, length), name, settings);
        if (section.stop) return answerWith("error: " + section.stop.message);
        return answerWith(std::move(section.html));
    }
    if (angle != 0) settings.mode = karvelo::Settings::Mode::Angle;
    if (hasSpecial != 0) {
        std::string error;
        std::optional<std::string> chars = karvelo::command::readSpecialChars(special, error);
        if (!chars) return answerWith("error: " + error);
        settings.mode = karvelo::Settings::Mode::CallerSet;
        settings.specialChars = std::move(*chars);
    }
    settings.singleQuotes = singleQuotes != 0;
    settings.returnComments = comments != 0;
    karvelo::command::HtmlSection section = karvelo::command::htmlSection(std::string_view(text, length), name, settings);
    if (section.stop) return answerWith("error: " + section.stop.message);
    return answerWith(std::move(section.html));
}

} // extern "C"
