#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>

namespace karvelo::detail {

// Where the reading layer gets more bytes of a source it does not hold whole.
class BlockInput {
public:
    virtual ~BlockInput() = default;

    // Reads at most `room` bytes (room > 0) into `into`. Waits only when
    // nothing is ready, and takes what is ready then, so that an interactive
    // source gives its bytes as they arrive. Returns 0 at the end, and also
    // when reading failed: error() then says why.
    virtual std::size_t read(char* into, std::size_t room) = 0;

    const std::string& error() const { return failure; }

protected:
    std::string failure;
};

// A stream of the caller's, read through its stream buffer: the per-call
// checks of get() and peek() would cost more than the scan. The stream's
// state follows the reads: eofbit at the end, badbit when its buffer throws.
class StreamInput final : public BlockInput {
public:
    explicit StreamInput(std::unique_ptr<std::istream> stream) : stream(std::move(stream)) {}
    std::size_t read(char* into, std::size_t room) override;

private:
    std::size_t failed(std::string reason);

    std::unique_ptr<std::istream> stream;
};

// Opens a file by name for reading in text mode. A folder cannot be read and
// gives the error "Is a directory". Returns null with `error` set to the
// system's reason when it cannot be opened.
std::unique_ptr<BlockInput> openFileInput(const std::string& name, std::string& error);

} // namespace karvelo::detail
