// Lexes files with Karvelo's C or C++ rules and with clang's raw lexer and
// says how many give the same tokens: kind, bytes, line and column.
//   karvelo-clang-compare --language=c|c++ [--sample=N] [--show=K] PATH...
// A folder is walked; for C its .h files outside c++/, for C++ all its files.
#include "categories.h"

#include <karvelo/scan.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using karvelo::clang_reference::Category;

Category categoryOf(const karvelo::Token& token) {
    return karvelo::clang_reference::categoryOf(token.kind, token.complete);
}

struct Seen {
    Category category;
    std::size_t offset;
    std::size_t size;
    std::int64_t line;
    std::int64_t column;
};

bool wanted(const fs::path& path, bool cpp) {
    if (cpp) return true;
    if (path.extension() != ".h") return false;
    for (const auto& part : path)
        if (part == "c++") return false;
    return true;
}

std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 60)) {
        if (c == '\n') out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20) out += '?';
        else out += c;
    }
    return out;
}

// Empty when the tokens agree, else where and how they first differ.
std::string compare(const std::string& text, bool cpp) {
    karvelo::Settings settings;
    settings.language = cpp ? karvelo::Settings::Language::Cpp : karvelo::Settings::Language::C;
    settings.returnComments = true;
    std::vector<Seen> ours;
    karvelo::scan(text, settings, [&](const karvelo::Token& token) {
        ours.push_back({categoryOf(token), static_cast<std::size_t>(token.begin.offset), token.text.size(),
                        token.begin.line, token.begin.column});
    });
    const auto theirs = karvelo::clang_reference::rawTokens(text, cpp);
    // Lines and columns from the offsets, as clang counts them for a text of
    // newlines alone.
    std::size_t counted = 0;
    std::int64_t line = 1;
    std::size_t lineStart = 0;
    const auto place = [&](std::size_t offset) {
        for (; counted < offset; ++counted)
            if (text[counted] == '\n') {
                ++line;
                lineStart = counted + 1;
            }
        return std::pair{line, static_cast<std::int64_t>(offset - lineStart + 1)};
    };
    const std::size_t n = std::max(ours.size(), theirs.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::ostringstream out;
        if (i >= ours.size() || i >= theirs.size()) {
            const bool oursLonger = i < ours.size();
            const std::size_t offset = oursLonger ? ours[i].offset : theirs[i].offset;
            const auto [l, c] = place(offset);
            out << l << ':' << c << ": " << (oursLonger ? "only Karvelo" : "only clang") << " has a token here: '"
                << shown(std::string_view(text).substr(offset, oursLonger ? ours[i].size : theirs[i].size)) << "'";
            return out.str();
        }
        const Seen& a = ours[i];
        const auto& b = theirs[i];
        const auto [l, c] = place(b.offset);
        if (a.category != b.category || a.offset != b.offset || a.size != b.size || a.line != l || a.column != c) {
            out << l << ':' << c << ": Karvelo " << karvelo::clang_reference::name(a.category) << " '"
                << shown(std::string_view(text).substr(a.offset, a.size)) << "' at " << a.line << ':' << a.column
                << ", clang " << karvelo::clang_reference::name(b.category) << " '"
                << shown(std::string_view(text).substr(b.offset, b.size)) << "'";
            return out.str();
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    bool cpp = false;
    bool languageGiven = false;
    std::size_t sample = 0;
    std::size_t show = 20;
    std::vector<fs::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--language=c") {
            cpp = false;
            languageGiven = true;
        } else if (arg == "--language=c++") {
            cpp = true;
            languageGiven = true;
        } else if (arg.rfind("--sample=", 0) == 0) {
            sample = std::strtoul(arg.c_str() + 9, nullptr, 10);
        } else if (arg.rfind("--show=", 0) == 0) {
            show = std::strtoul(arg.c_str() + 7, nullptr, 10);
        } else if (!arg.empty() && arg[0] != '-') {
            roots.emplace_back(arg);
        } else {
            std::cerr << "karvelo-clang-compare: unknown option '" << arg << "'\n";
            return 2;
        }
    }
    if (!languageGiven || roots.empty()) {
        std::cerr << "usage: karvelo-clang-compare --language=c|c++ [--sample=N] [--show=K] PATH...\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto& root : roots) {
        std::error_code error;
        if (fs::is_regular_file(root, error)) {
            files.push_back(root);
            continue;
        }
        if (!fs::is_directory(root, error)) {
            std::cerr << "karvelo-clang-compare: no file or folder " << root << '\n';
            return 2;
        }
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             it != end; it.increment(error)) {
            if (error) break;
            if (it->is_regular_file(error) && wanted(it->path(), cpp)) files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    if (sample != 0 && files.size() > sample) {
        // Every k-th file, so that a sample spans the whole tree.
        std::vector<fs::path> picked;
        for (std::size_t i = 0; i < sample; ++i) picked.push_back(files[i * files.size() / sample]);
        files = std::move(picked);
    }
    std::size_t equal = 0;
    std::size_t shownCount = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        const std::string difference = compare(text, cpp);
        if (difference.empty()) {
            ++equal;
        } else if (shownCount++ < show) {
            std::cout << file.string() << ':' << difference << '\n';
        }
    }
    std::cout << (cpp ? "c++" : "c") << ": " << equal << " of " << files.size() << " files equal\n";
    return equal == files.size() ? 0 : 1;
}
