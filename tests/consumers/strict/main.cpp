// Every installed header, built by a consumer with strict warnings as errors;
// prints what scan() and an owning token give for a small text.
#include <karvelo/command.h>
#include <karvelo/input.h>
#include <karvelo/itest.h>
#include <karvelo/scan.h>
#include <karvelo/settings.h>
#include <karvelo/token.h>
#include <karvelo/tokenizer.h>
#include <karvelo/version.h>

#include <iostream>
#include <string>
#include <vector>

static_assert(KARVELO_VERSION_MAJOR == EXPECTED_MAJOR && KARVELO_VERSION_MINOR == EXPECTED_MINOR &&
              KARVELO_VERSION_PATCH == EXPECTED_PATCH);
static_assert(KARVELO_VERSION_NUMBER == EXPECTED_MAJOR * 10000 + EXPECTED_MINOR * 100 + EXPECTED_PATCH);

int main() {
    const std::string text = "int x = f(\"y\"); // z\n";
    karvelo::Settings settings;
    settings.returnComments = true;
    std::vector<karvelo::OwnedToken> kept;
    const karvelo::ScanSummary summary =
        karvelo::scan(text, settings, [&](const karvelo::Token& token) { kept.emplace_back(token); });
    for (const karvelo::OwnedToken& token : kept) std::cout << karvelo::name(token.kind) << " " << token.text << "|";
    // The command's face needs its library to run; its types stand alone.
    const karvelo::command::Program program;
    std::cout << summary.tokens << " " << summary.lineCount << " " << KARVELO_VERSION_STRING << " "
              << karvelo::input::namesStandardInput("-") << " " << program.name << "\n";
}
