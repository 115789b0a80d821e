#include "mirrowen.h"

#include "text_file.h"

#include <array>
#include <fstream>
#include <iostream>

std::string Mirrowen::generateInput(std::string fileName) {
    std::string ret;
    std::ifstream input;
    if (!karvelo::openTextFile(input, fileName)) {
        std::cout << "\n  could not open file \"" << fileName << "\"\n\n";
        return ret;
    }
    // A read error ends the text early; istream::read reports it as a short
    // read instead of throwing.
    std::array<char, 16384> chunk;
    while (input.read(chunk.data(), chunk.size()) || input.gcount() > 0)
        ret.append(chunk.data(), static_cast<std::size_t>(input.gcount()));
    return ret;
}

std::unique_ptr<IMirrowen> createMirrowen() { return std::make_unique<Mirrowen>(); }
