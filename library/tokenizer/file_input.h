#pragma once

#include <karvelo/tokenizer.h>

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <system_error>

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
    // The system's error behind error(), where there is one.
    std::error_code errorCode() const { return failureCode; }

protected:
    std::string failure;
    std::error_code failureCode;
};

// A stream of the caller's, read through its stream buffer: the per-call
// checks of get() and peek() would cost more than the scan. The stream's
// state follows the reads: eofbit at the end, badbit when its buffer throws;
// whatever its exceptions() ask for, a read does not throw.
class StreamInput final : public BlockInput {
public:
    explicit StreamInput(std::unique_ptr<std::istream> stream) : stream(std::move(stream)) {}
    std::size_t read(char* into, std::size_t room) override;

private:
    std::size_t failed(std::string reason);

    std::unique_ptr<std::istream> stream;
};

// Why a source could not be opened: the system's words and its code.
struct OpenFailure {
    std::string reason;
    std::error_code code;
};

// Opens a file by name for reading in text mode. A folder cannot be read and
// gives the error "Is a directory". Returns null with `failure` set to the
// system's reason when it cannot be opened.
std::unique_ptr<BlockInput> openFileInput(const std::string& name, OpenFailure& failure);

// Reads an open descriptor of the caller's, which it does not close, as a
// file is read; `beforeWait`, when set, is called before a read that would
// wait. Returns null with `failure` set when the descriptor is not open for
// reading or is a folder.
std::unique_ptr<BlockInput> openDescriptorInput(Descriptor descriptor, std::function<void()> beforeWait,
                                                OpenFailure& failure);

} // namespace karvelo::detail
