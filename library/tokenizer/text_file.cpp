/*
 * Rules out a directory before opening, so that a refusal shows in both the result and the
 * stream's failbit.
 */
#include "text_file.h"

#include <filesystem>
#include <system_error>

namespace karvelo {

bool openTextFile(std::ifstream& stream, const std::string& name) {
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    stream.open(name);
    return stream.good();
}

} // namespace karvelo
