#include "temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

// create_directory says whether it made the folder, so a name another run
// took is never shared; this works alike on POSIX systems and Windows.
TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("karvelo-test-" + std::to_string(names()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            root = candidate;
            return;
        }
        if (error) throw std::system_error(error, "can't make a folder in " + base.string());
    }
    throw std::runtime_error("can't find a free folder name in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

namespace {

std::filesystem::path writeFile(const std::filesystem::path& file, const std::string& content,
                                std::ios::openmode mode) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, mode);
    out << content;
    if (!out.flush()) throw std::runtime_error("can't write " + file.string());
    return file;
}

} // namespace

std::filesystem::path TempDir::write(const std::filesystem::path& relative, const std::string& content) const {
    return writeFile(root / relative, content, std::ios::out | std::ios::binary);
}

std::filesystem::path TempDir::writeText(const std::filesystem::path& relative, const std::string& content) const {
    return writeFile(root / relative, content, std::ios::out);
}

std::filesystem::path TempDir::writeRepeated(const std::filesystem::path& relative, const std::string& head,
                                             const std::string& piece, std::size_t times) const {
    const std::filesystem::path file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << head;
    for (std::size_t i = 0; i < times; ++i) out << piece;
    if (!out.flush()) throw std::runtime_error("can't write " + file.string());
    return file;
}

std::string TempDir::read(const std::filesystem::path& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + (root / relative).string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
