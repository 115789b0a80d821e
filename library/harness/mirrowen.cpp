#include "mirrowen.h"

#if defined(_WIN32)
#include "line_ends.h"
#endif

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

#if defined(_WIN32)
// The C runtime's text mode turns CR LF into LF, but it also ends the text at
// the first Ctrl-Z (0x1A) and silently drops the rest; so the bytes are read
// as they are and only the line-end translation is made here.
constexpr std::ios::openmode kTextMode = std::ios::in | std::ios::binary;

void translateLineEnds(std::string& text) {
    text.resize(karvelo::LineEndTranslator().translate(text.data(), text.size(), false));
}
#else
constexpr std::ios::openmode kTextMode = std::ios::in;

void translateLineEnds(std::string&) {}
#endif

// Opens `name` for reading in text mode. A folder counts as unopenable: the
// stream would open, then fail on its first read.
bool openTextFile(std::ifstream& stream, const std::string& name) {
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) return false;
    stream.open(name, kTextMode);
    return stream.good();
}

} // namespace

std::string Mirrowen::generateInput(std::string fileName) {
    std::string ret;
    std::ifstream input;
    if (!openTextFile(input, fileName)) {
        std::cout << "\n  could not open file \"" << fileName << "\"\n\n";
        return ret;
    }
    // The file's size, where it has one, lets the text be read into one
    // allocation; the text may come out shorter (line ends translated) or
    // longer (the file grew). A read error ends the text early: istream::read
    // reports it as a short read instead of throwing.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(fileName, error);
    if (!error && size <= ret.max_size()) {
        ret.resize(static_cast<std::size_t>(size));
        input.read(ret.data(), static_cast<std::streamsize>(ret.size()));
        ret.resize(static_cast<std::size_t>(input.gcount()));
    }
    std::array<char, 16384> chunk;
    while (input.read(chunk.data(), chunk.size()) || input.gcount() > 0)
        ret.append(chunk.data(), static_cast<std::size_t>(input.gcount()));
    translateLineEnds(ret);
    return ret;
}

std::unique_ptr<IMirrowen> createMirrowen() { return std::make_unique<Mirrowen>(); }
