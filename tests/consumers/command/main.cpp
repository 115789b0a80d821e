// Counts each file named as karvelo-tokenize --count does, through
// <karvelo/command.h>: "NAME: N tokens, L lines", or the command's words for
// a file that could not be counted.
#include <karvelo/command.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> paths(argv + 1, argv + argc);
    const std::vector<karvelo::command::FileCounts> counted = karvelo::command::countFiles(paths, {}, 0);
    int status = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!counted[i].failure.empty()) {
            std::cout << counted[i].failure << "\n";
            status = 1;
            continue;
        }
        std::cout << paths[i] << ": " << counted[i].counts.tokens << " tokens, " << counted[i].counts.lines << " lines\n";
    }
    return status;
}
