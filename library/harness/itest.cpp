#include "itest.h"

#include "karvelo.h"

// Defined here rather than inline, so that they belong to the library's exports.
ITest::ITest() = default;
ITest::ITest(const ITest&) = default;
ITest::~ITest() = default;
ITest& ITest::operator=(const ITest&) = default;

ITest* ITest::createTest() { return new Karvelo(); }
