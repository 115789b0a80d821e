// Runs karvelo-tokenize.exe between two Windows pipes, as a Windows program
// that feeds it would, and reads the tokens of the first line before it
// writes the second: they come only if the command passes on what it has
// while its input waits (PeekNamedPipe). Prints the whole output; a command
// that does not flush leaves this waiting, which the test's timeout ends.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool writeAll(HANDLE pipe, const std::string& text) {
    DWORD written = 0;
    return WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Reads until `text` holds `wanted`, or with "" to the end; false when the
// pipe ends first.
bool readUntil(HANDLE pipe, std::string& text, const std::string& wanted) {
    char block[4096];
    while (wanted.empty() || text.find(wanted) == std::string::npos) {
        DWORD got = 0;
        if (!ReadFile(pipe, block, sizeof block, &got, nullptr) || got == 0) return wanted.empty();
        text.append(block, got);
    }
    return true;
}

int fail(const char* what) {
    std::fprintf(stderr, "idle_flush_probe: %s (error %lu)\n", what, GetLastError());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: idle_flush_probe KARVELO-TOKENIZE.EXE\n");
        return 2;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE inputRead, inputWrite, outputRead, outputWrite;
    if (!CreatePipe(&inputRead, &inputWrite, &inherited, 0) || !CreatePipe(&outputRead, &outputWrite, &inherited, 0))
        return fail("can't make the pipes");
    // The child gets only its own ends, so that each pipe ends when one side closes it.
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = std::string("\"") + argv[1] + "\" --format=json -";
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return fail("can't start karvelo-tokenize");
    CloseHandle(inputRead);
    CloseHandle(outputWrite);

    std::string output;
    if (!writeAll(inputWrite, "a b\r\n")) return fail("can't write the first line");
    if (!readUntil(outputRead, output, "\"kind\":\"newline\"")) return fail("the output ended before the first line");
    if (!writeAll(inputWrite, "c\r\n")) return fail("can't write the second line");
    CloseHandle(inputWrite);
    readUntil(outputRead, output, "");
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    std::fwrite(output.data(), 1, output.size(), stdout);
    return static_cast<int>(status);
}
