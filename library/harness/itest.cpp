#include <karvelo/itest.h>

// Defined here rather than inline, so that they belong to the library's exports.
ITest::ITest() = default;
ITest::ITest(const ITest&) = default;
ITest::~ITest() = default;
ITest& ITest::operator=(const ITest&) = default;

// ITest::createTest stands beside the class it creates, in karvelo.cpp.
