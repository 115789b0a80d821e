// Counts the tokens and lines of a file with the installed Karvelo tokenizer.
#include <karvelo/tokenizer.h>

#include <iostream>
#include <stdexcept>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: count_tokens FILE\n";
        return 2;
    }
    try {
        karvelo::Tokenizer tokenizer(argv[1], true);
        long tokens = 0;
        while (!tokenizer.nextToken().empty()) ++tokens;
        std::cout << argv[1] << ": " << tokens << " tokens, " << tokenizer.getLineCount() << " lines\n";
    } catch (const std::runtime_error& error) {
        std::cerr << "count_tokens: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
