// One contender over one text, once, for counting what a token costs under
// callgrind, which counts instructions whatever else the machine is doing:
//
//   valgrind --tool=callgrind --toggle-collect='(anonymous namespace)::contender_*' build/per_token CONTENDER TEXT [CORPUS]
//
// CONTENDER is re2c_views, pointer_views, scan or view; TEXT is corpus (the
// first 16 MiB of CORPUS), synthetic, dense, literals or long_words. It
// prints the tokens, which divide the instructions callgrind counts in the
// function named contender_*.
#include "peers.h"
#include "synthetic_text.h"

#include <karvelo/scan.h>
#include <karvelo/tokenizer.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Each contender in a function of its own, kept out of line, so that
// callgrind's --toggle-collect counts it alone (with what it calls: a peer's
// scan is in the peers' object).
[[gnu::noinline]] std::size_t contender_re2c_views(const std::string& text) {
#ifdef KARVELO_HAVE_RE2C_PEER
    std::size_t bytes = 0;
    const std::size_t tokens = peers::re2cBytes(text, bytes);
    std::printf("bytes in tokens %zu\n", bytes);
    return tokens;
#else
    (void)text;
    std::fputs("per_token: built without re2c\n", stderr);
    return 0;
#endif
}

[[gnu::noinline]] std::size_t contender_pointer_views(const std::string& text) {
    std::size_t bytes = 0;
    const std::size_t tokens = peers::pointerBytes(text, bytes);
    std::printf("bytes in tokens %zu\n", bytes);
    return tokens;
}

[[gnu::noinline]] std::size_t contender_scan(const std::string& text) {
    std::size_t bytes = 0;
    const std::size_t tokens =
        karvelo::scan(text, {}, [&](const karvelo::Token& token) { bytes += token.text.size(); }).tokens;
    std::printf("bytes in tokens %zu\n", bytes);
    return tokens;
}

[[gnu::noinline]] std::size_t contender_view(const std::string& text) {
    karvelo::Tokenizer tokenizer;
    tokenizer.attachView(text);
    std::size_t tokens = 0;
    std::size_t bytes = 0;
    for (karvelo::Token token = tokenizer.next(); token.kind != karvelo::TokenKind::End; token = tokenizer.next()) {
        ++tokens;
        bytes += token.text.size();
    }
    std::printf("bytes in tokens %zu\n", bytes);
    return tokens;
}

std::string textNamed(std::string_view name, const char* corpus) {
    if (name == "synthetic") return syntheticCText(16u << 20);
    if (name == "dense") return tokenDenseText(4u << 20);
    if (name == "literals") return literalHeavyText(4u << 20);
    if (name == "long_words") return longWordsAndCommentsText(16u << 20);
    if (name == "corpus" && corpus != nullptr) {
        std::ifstream file(corpus, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        text.resize(std::min<std::size_t>(text.size(), 16u << 20));
        return text;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: per_token CONTENDER TEXT [CORPUS]\n", stderr);
        return 2;
    }
    const std::string text = textNamed(argv[2], argc > 3 ? argv[3] : nullptr);
    if (text.empty()) {
        std::fprintf(stderr, "per_token: no text '%s' (corpus needs its file)\n", argv[2]);
        return 2;
    }
    const std::string_view contender = argv[1];
    std::size_t tokens = 0;
    if (contender == "re2c_views") tokens = contender_re2c_views(text);
    else if (contender == "pointer_views") tokens = contender_pointer_views(text);
    else if (contender == "scan") tokens = contender_scan(text);
    else if (contender == "view") tokens = contender_view(text);
    else {
        std::fprintf(stderr, "per_token: no contender '%s'\n", argv[1]);
        return 2;
    }
    std::printf("tokens %zu\n", tokens);
    return tokens > 0 ? 0 : 1;
}
