// An editor's keystroke: one byte put in or taken out anywhere in a 5 MiB
// text, through Document::replace(), the text's update and the re-scan
// together; beside a full scan of the same text and the document's build.
//
// Each edit is timed on its own as well, so that the counters give the
// median and the 99th percentile of single keystrokes, not only the mean.

#include "synthetic_text.h"

#include <karvelo/document.h>
#include <karvelo/scan.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTextBytes = std::size_t{5} << 20;

const std::string& text() {
    static const std::string bytes = syntheticCText(kTextBytes);
    return bytes;
}

karvelo::Settings settingsOf(int language) {
    karvelo::Settings settings;
    settings.language = static_cast<karvelo::Settings::Language>(language);
    return settings;
}

double percentile(std::vector<double> times, double part) {
    if (times.empty()) return 0;
    const auto at = static_cast<std::size_t>(part * static_cast<double>(times.size() - 1));
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at), times.end());
    return times[at];
}

// Puts an 'x' in at a random place of `document`, then takes it out again,
// in turns: a letter opens and closes nothing, and the text stays the same
// from pair to pair. The places jump across the whole text.
void timeKeystrokes(benchmark::State& state, karvelo::Document& document, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::size_t> place(0, document.size());
    std::vector<double> micros;
    std::size_t at = 0;
    bool inserted = false;
    for (auto _ : state) {
        if (!inserted) at = place(random);
        const auto start = std::chrono::steady_clock::now();
        const karvelo::Document::Change change = inserted ? document.replace(at, 1, {}) : document.replace(at, 0, "x");
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(change);
        micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
        inserted = !inserted;
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
}

void documentKeystroke(benchmark::State& state) {
    karvelo::Document document(text(), settingsOf(static_cast<int>(state.range(0))));
    timeKeystrokes(state, document, 5);
    state.counters["tokens"] = static_cast<double>(document.tokenCount());
}
BENCHMARK(documentKeystroke)->Arg(0)->Arg(1)->Arg(2)->ArgName("language")->Unit(benchmark::kMicrosecond);

// The same keystrokes in one line of 300 KB, the synthetic text's lines
// joined: the re-scan begins a little before the key, not at the line's
// start, and ends at the first old token past it.
void documentKeystrokeInALongLine(benchmark::State& state) {
    std::string line = syntheticCText(300'000);
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    karvelo::Document document(line);
    timeKeystrokes(state, document, 7);
}
BENCHMARK(documentKeystrokeInALongLine)->Unit(benchmark::kMicrosecond);

// Opens a block comment at a random line start and closes it again: the
// edit costs the scan to where the text's next "*/" ends it.
void documentOpensAComment(benchmark::State& state) {
    karvelo::Document document(text());
    std::mt19937_64 random(6);
    const std::string& bytes = text();
    std::vector<std::size_t> lineStarts;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) lineStarts.push_back(at + 1);
    std::uniform_int_distribution<std::size_t> line(0, lineStarts.size() - 1);
    std::vector<double> micros;
    for (auto _ : state) {
        const std::size_t at = lineStarts[line(random)];
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(document.replace(at, 0, "/*"));
        benchmark::DoNotOptimize(document.replace(at, 2, {}));
        const auto stop = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count() / 2);
    }
    state.counters["median_us"] = percentile(micros, 0.5);
}
BENCHMARK(documentOpensAComment)->Unit(benchmark::kMicrosecond);

// A comment opened at the start of 5 MiB of declarations that nothing
// closes, and closed again: each runs to the text's end, in time linear in
// it, beside the full scan of the same text.
const std::string& declarations() {
    static const std::string bytes = [] {
        std::string lines;
        while (lines.size() < kTextBytes) lines += "int x = 1;\n";
        return lines;
    }();
    return bytes;
}

void documentCommentsOutTheRest(benchmark::State& state) {
    karvelo::Document document(declarations());
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.replace(0, 0, "/*"));
        benchmark::DoNotOptimize(document.replace(0, 2, {}));
    }
}
BENCHMARK(documentCommentsOutTheRest)->Unit(benchmark::kMillisecond);

void fullScanOfDeclarations(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t tokens = 0;
        karvelo::scan(declarations(), {}, [&tokens](const karvelo::Token&) { ++tokens; });
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(fullScanOfDeclarations)->Unit(benchmark::kMillisecond);

void fullScan(benchmark::State& state) {
    const karvelo::Settings settings = settingsOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t tokens = 0;
        karvelo::scan(text(), settings, [&tokens](const karvelo::Token&) { ++tokens; });
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text().size()));
}
BENCHMARK(fullScan)->Arg(0)->Arg(1)->Arg(2)->ArgName("language")->Unit(benchmark::kMicrosecond);

void documentBuild(benchmark::State& state) {
    for (auto _ : state) {
        karvelo::Document document(text(), settingsOf(static_cast<int>(state.range(0))));
        benchmark::DoNotOptimize(document.tokenCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text().size()));
}
BENCHMARK(documentBuild)->Arg(0)->Arg(2)->ArgName("language")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
