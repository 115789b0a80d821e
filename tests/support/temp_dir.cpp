#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "karvelo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    root = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative, const std::string& content) const {
    const std::filesystem::path file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out.flush()) throw std::runtime_error("can't write " + file.string());
    return file;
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
