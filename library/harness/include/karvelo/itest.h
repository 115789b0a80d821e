#pragma once

// The Karvelo library's one public interface: a test case, obtained from
// ITest::createTest and run through `run`.

#if defined(_WIN32)
#  if defined(KARVELO_BUILDING_LIBRARY)
#    define KARVELO_API __declspec(dllexport)
#  elif defined(KARVELO_LINKED_STATICALLY)
     // A program built with the library's objects, as the tests are.
#    define KARVELO_API
#  else
#    define KARVELO_API __declspec(dllimport)
#  endif
#else
#  define KARVELO_API __attribute__((visibility("default")))
#endif

class KARVELO_API ITest {
public:
    ITest();
    ITest(const ITest& other);
    // Destroying a test object through this interface frees it with the
    // library's own allocator.
    virtual ~ITest();
    ITest& operator=(const ITest& other);

    // Runs the test case once, prints its verdict and returns whether it passed.
    virtual bool run() = 0;

    // Creates a new test object; the caller owns it.
    [[nodiscard]] static ITest* createTest();
};
