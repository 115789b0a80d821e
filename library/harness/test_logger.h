#pragma once

#include <memory>
#include <string>

// Where a test case reports its outcome.
class ITestLogger {
public:
    virtual void log(std::string message) = 0;
    // Declared after the one operation, which keeps the first slot.
    virtual ~ITestLogger() = default;
};

// Writes each message to standard output as a line of its own, flushed at once.
class TestLogger final : public ITestLogger {
public:
    void log(std::string message) override;
};

std::unique_ptr<ITestLogger> createLogger();
