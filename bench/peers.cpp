#include "peers.h"

#include "pointer_peer.h"
#ifdef KARVELO_HAVE_RE2C_PEER
#include "re2c_peer.h"
#endif

#ifdef KARVELO_HAVE_CLANG_PEER
#include "clang_raw_lexer.h"
#endif

#include <benchmark/benchmark.h>

namespace peers {

#ifdef KARVELO_HAVE_RE2C_PEER
bool haveRe2c() { return true; }

std::size_t re2cViews(const std::string& text) {
    return re2cScan(text, [](std::string_view token) { benchmark::DoNotOptimize(token); });
}

std::size_t re2cStrings(const std::string& text) {
    return re2cScan(text, [](std::string_view token) {
        const std::string built(token);
        benchmark::DoNotOptimize(built.data());
    });
}

std::size_t re2cKept(const std::string& text, std::vector<std::string>& kept) {
    return re2cScan(text, [&kept](std::string_view token) { kept.emplace_back(token); });
}

std::size_t re2cBytes(const std::string& text, std::size_t& bytes) {
    return re2cScan(text, [&bytes](std::string_view token) { bytes += token.size(); });
}

std::size_t re2cEach(const std::string& text, const std::function<void(std::string_view)>& each) {
    return re2cScan(text, each);
}
#else
bool haveRe2c() { return false; }
std::size_t re2cViews(const std::string&) { return 0; }
std::size_t re2cStrings(const std::string&) { return 0; }
std::size_t re2cKept(const std::string&, std::vector<std::string>&) { return 0; }
std::size_t re2cBytes(const std::string&, std::size_t&) { return 0; }
std::size_t re2cEach(const std::string&, const std::function<void(std::string_view)>&) { return 0; }
#endif

std::size_t pointerViews(const std::string& text) {
    return pointer_peer::scan(text, [](std::string_view token) { benchmark::DoNotOptimize(token); });
}

std::size_t pointerBytes(const std::string& text, std::size_t& bytes) {
    return pointer_peer::scan(text, [&bytes](std::string_view token) { bytes += token.size(); });
}

std::size_t pointerEach(const std::string& text, const std::function<void(std::string_view)>& each) {
    return pointer_peer::scan(text, each);
}

#ifdef KARVELO_HAVE_CLANG_PEER
bool haveClang() { return true; }
std::size_t clangRawTokens(const std::string& text, bool cpp) {
    return karvelo::clang_reference::countRawTokens(text, cpp);
}
#else
bool haveClang() { return false; }
std::size_t clangRawTokens(const std::string&, bool) { return 0; }
#endif

} // namespace peers
