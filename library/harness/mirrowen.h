#pragma once

#include <memory>
#include <string>

// Source of a test case's input text.
class IMirrowen {
public:
    // Returns the whole text of the file `fileName`, or the empty string, with
    // a message on standard output, when it cannot be opened.
    virtual std::string generateInput(std::string fileName) = 0;
    // Declared after the one operation, which keeps the first slot.
    virtual ~IMirrowen() = default;
};

// Reads the input text from a file, in text mode.
class Mirrowen final : public IMirrowen {
public:
    std::string generateInput(std::string fileName) override;
};

std::unique_ptr<IMirrowen> createMirrowen();
