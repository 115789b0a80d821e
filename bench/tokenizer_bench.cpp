// Tokenizer throughput over C-like text, in memory and from a file, with and
// without comments returned.
#include "tokenizer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// About 1 MiB of C-like text with every kind of token.
const std::string& sampleText() {
    // Built on the first call and shared by the benchmarks after that. Whole blocks are added, so
    // the text ends with a newline and not inside a token.
    static const std::string text = [] {
        const std::string block = "/* Sums the values. */\n"
                                  "static int sum(const int *values, int count) {\n"
                                  "    int total = 0; // running total\n"
                                  "    for (int i = 0; i < count; ++i) total += values[i] * 3.14;\n"
                                  "    printf(\"%d items\\n\", count), putchar('\\n');\n"
                                  "    return total >= 0 ? total : -total;\n"
                                  "}\n";
        std::string all;
        while (all.size() < (1u << 20)) all += block;
        return all;
    }();
    return text;
}

std::size_t scan(Tokenizer& tokenizer) {
    std::size_t tokens = 0;
    // An empty string marks the end, since a token has at least one byte.
    for (std::string tok = tokenizer.nextToken(); !tok.empty(); tok = tokenizer.nextToken()) {
        // Keeps the compiler from dropping the work on a token whose text nobody reads.
        benchmark::DoNotOptimize(tok.data());
        ++tokens;
    }
    return tokens;
}

void InMemory(benchmark::State& state) {
    const bool comments = state.range(0) != 0;
    std::size_t tokens = 0;
    for (auto _ : state) {
        // A tokenizer goes through its text once, so each iteration makes a new one, and its setup
        // is part of the time.
        Tokenizer tokenizer(sampleText(), false);
        tokenizer.setReturnComments(comments);
        tokens = scan(tokenizer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sampleText().size()));
    // The count of the last iteration; text and settings are the same in each.
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(InMemory)->Arg(0)->Arg(1)->ArgName("comments");

void FromFile(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "karvelo-bench-input.c";
    // The unnamed stream closes at the end of this statement, so the file is fully written before
    // a tokenizer opens it.
    std::ofstream(path, std::ios::binary) << sampleText();
    for (auto _ : state) {
        // Opening and reading the file are timed along with the scan.
        Tokenizer tokenizer(path.string(), true);
        benchmark::DoNotOptimize(scan(tokenizer));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sampleText().size()));
    std::filesystem::remove(path);
}
BENCHMARK(FromFile);

} // namespace

BENCHMARK_MAIN();
