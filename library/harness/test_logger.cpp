/*
 * Sends a test case's messages to std::cout behind the ITestLogger interface.
 */
#include "test_logger.h"

#include <iostream>

void TestLogger::log(std::string message) { std::cout << message << std::endl; }

std::unique_ptr<ITestLogger> createLogger() { return std::make_unique<TestLogger>(); }
