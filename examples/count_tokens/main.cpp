// Counts the tokens and lines of a file with the installed Karvelo tokenizer.
// The tokens are kept: a token of a file views the tokenizer's buffer only
// until the next one, so what is kept is an OwnedToken (or token.str()).
#include <karvelo/tokenizer.h>

#include <iostream>
#include <stdexcept>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: count_tokens FILE\n";
        return 2;
    }
    try {
        karvelo::Tokenizer tokenizer(argv[1], true);
        std::vector<karvelo::OwnedToken> kept;
        for (const karvelo::Token& token : tokenizer.tokens()) kept.emplace_back(token);
        if (!tokenizer.error().empty()) {
            std::cerr << "count_tokens: " << argv[1] << ": " << tokenizer.error() << "\n";
            return 1;
        }
        std::cout << argv[1] << ": " << kept.size() << " tokens, " << tokenizer.getLineCount() << " lines\n";
    } catch (const std::runtime_error& error) {
        std::cerr << "count_tokens: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
