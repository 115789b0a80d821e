#include "input.h"

#include "line_ends.h"
#include "platform.h"

#include <cerrno>

namespace karvelo::tokenize {

int readRest(int fd, std::string& text) {
    constexpr std::size_t kBlockSize = 64 * 1024;
    int failure = 0;
    for (;;) {
        const std::size_t had = text.size();
        text.resize(had + kBlockSize);
        const long long got = platform::readSome(fd, text.data() + had, kBlockSize);
        text.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0) failure = errno;
        if (got <= 0) break;
    }
    if (platform::kTextModeReads) text.resize(LineEndTranslator().translate(text.data(), text.size(), false));
    return failure;
}

std::string displayName(const std::string& input) { return input == "-" ? kStandardInputName : input; }

} // namespace karvelo::tokenize
