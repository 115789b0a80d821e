#pragma once

#include <fstream>
#include <string>

namespace karvelo {

// Opens `name` for reading in text mode. A folder counts as unopenable: the
// stream would open, then fail on its first read. Returns whether the stream
// is ready to read.
bool openTextFile(std::ifstream& stream, const std::string& name);

} // namespace karvelo
