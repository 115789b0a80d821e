#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// Demangled names of the symbols that the shared library defines and exports.
std::set<std::string> exportedSymbols(const std::string& library) {
    const std::string command = std::string(KARVELO_NM_PATH) + " -D --defined-only -C '" + library + "'";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("can't run " + command);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        // "<address> <type> <name>"
        std::string entry(line);
        if (!entry.empty() && entry.back() == '\n') entry.pop_back();
        const auto nameStart = entry.find(' ', entry.find(' ') + 1);
        if (nameStart != std::string::npos) names.insert(entry.substr(nameStart + 1));
    }
    return names;
}

TEST(SharedLibrary, ExportsTheTestInterfaceAlone) {
    const std::set<std::string> expected = {
        "ITest::ITest()",
        "ITest::ITest(ITest const&)",
        "ITest::~ITest()",
        "ITest::operator=(ITest const&)",
        "ITest::createTest()",
        "vtable for ITest",
        "typeinfo for ITest",
        "typeinfo name for ITest",
    };
    EXPECT_EQ(exportedSymbols(KARVELO_LIBRARY_PATH), expected);
}

} // namespace
