// C and C++ by Karvelo's scan() against clang's raw lexer and against the
// generic rules, over the same files: the texts are named by
//   KARVELO_C_CORPUS=FILE KARVELO_CPP_CORPUS=FILE build/language_bench
// (bench/make-language-corpus.sh writes them). One thread, each token to a
// callback that counts it and keeps its size from being optimized away.
#include "peers.h"

#include <karvelo/scan.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const std::string& corpus(bool cpp) {
    static const auto load = [](const char* variable) {
        const char* path = std::getenv(variable);
        if (path == nullptr) return std::string();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    static const std::string c = load("KARVELO_C_CORPUS");
    static const std::string cxx = load("KARVELO_CPP_CORPUS");
    return cpp ? cxx : c;
}

void run(benchmark::State& state, bool cpp, karvelo::Settings::Language language) {
    const std::string& text = corpus(cpp);
    if (text.empty()) {
        state.SkipWithError(cpp ? "KARVELO_CPP_CORPUS names no readable file" : "KARVELO_C_CORPUS names no readable file");
        return;
    }
    karvelo::Settings settings;
    settings.language = language;
    settings.returnComments = language != karvelo::Settings::Language::Generic;
    std::size_t tokens = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        tokens = karvelo::scan(text, settings, [&bytes](const karvelo::Token& token) { bytes += token.text.size(); }).tokens;
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}

void clang(benchmark::State& state, bool cpp) {
    const std::string& text = corpus(cpp);
    if (!peers::haveClang()) {
        state.SkipWithError("built without clang's library (libclang-14-dev)");
        return;
    }
    if (text.empty()) {
        state.SkipWithError("no corpus: set KARVELO_C_CORPUS and KARVELO_CPP_CORPUS");
        return;
    }
    std::size_t tokens = 0;
    for (auto _ : state) {
        tokens = peers::clangRawTokens(text, cpp);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}

using Language = karvelo::Settings::Language;
BENCHMARK_CAPTURE(run, c_headers_karvelo_c, false, Language::C)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clang, c_headers_clang_c, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, c_headers_karvelo_generic, false, Language::Generic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, cpp_headers_karvelo_cpp, true, Language::Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clang, cpp_headers_clang_cpp, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, cpp_headers_karvelo_generic, true, Language::Generic)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
