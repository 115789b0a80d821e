// Runs Karvelo's test case through its shared library, as Pondrix does.
#include <karvelo/itest.h>

#include <memory>

int main() {
    const std::unique_ptr<ITest> test(ITest::createTest());
    return test->run() ? 0 : 1;
}
