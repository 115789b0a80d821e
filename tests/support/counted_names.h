#pragma once

#include <sstream>
#include <string>
#include <vector>

// The names of the inputs, in order, from --count text output.
inline std::vector<std::string> countedNames(const std::string& output) {
    std::vector<std::string> names;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.rfind(": tokens ");
        if (colon != std::string::npos && !line.starts_with("total: ")) names.push_back(line.substr(0, colon));
    }
    return names;
}
