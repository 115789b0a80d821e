#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects what is written to std::cout while the object lives.
class StdoutCapture {
public:
    StdoutCapture() : saved(std::cout.rdbuf(captured.rdbuf())) {}
    ~StdoutCapture() { std::cout.rdbuf(saved); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* saved;
};
