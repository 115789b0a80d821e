// Prints, as hexadecimal, the text that the input source and the tokenizer's
// file source read from a file: on Windows both read in text mode, so a CRLF
// line end must arrive as a lone line feed.
#include "mirrowen.h"
#include <karvelo/tokenizer.h>

#include <cstdio>
#include <string>

namespace {

void printHex(const char* label, const std::string& bytes) {
    std::printf("%s:", label);
    for (const char c : bytes) std::printf(" %02x", static_cast<unsigned char>(c));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_input_probe FILE\n");
        return 2;
    }
    printHex("input source", createMirrowen()->generateInput(argv[1]));
    karvelo::Tokenizer tokenizer(argv[1], true);
    std::string tokens;
    for (std::string tok = tokenizer.nextToken(); !tok.empty(); tok = tokenizer.nextToken()) tokens += tok;
    printHex("tokens", tokens);
    return 0;
}
