#include <karvelo/itest.h>
#include "pause.h"

#include <iostream>
#include <memory>

// Runs the Karvelo library's test case and waits for a key before the console
// closes. The verdict is the test case's own output; the exit status is 0.
int main() {
    std::cout << "\nStart Pondrix";
    std::cout << "\n======================\n\n";

    const std::unique_ptr<ITest> test(ITest::createTest());
    test->run();
    waitForKeyPress();
    return 0;
}
