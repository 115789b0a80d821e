# What of the shared test suites the Windows build leaves out, each with its
# reason; the one place that says so.
#
# Suites not built for Windows:
#   tests/pondrix_test.cpp          runs Pondrix in child processes (fork), on pseudo-terminals and
#                                   under valgrind; under Wine the checks of run_under_wine.cmake run it
#   tests/tokenize_command_test.cpp runs karvelo-tokenize in child processes (fork, pipes, ulimit,
#                                   /dev/full, FIFOs)
#   tests/exports_test.cpp          reads the ELF export table with nm; check_exports.cmake reads the DLL's
#   tests/fuzz_corpus_test.cpp      replays the fuzz corpus; its checks name their file by getpid()
#
# Tests of the suites that are built, left out by --gtest_filter (patterns joined by ':'):
set(posix_only_tests
    # Reads /proc/self/mem, whose read fails with EIO; there is no such file on Windows.
    "TokenizerErrors.ReadErrorOnAFileEndsTheTextWithTheSystemsReason"
)
list(JOIN posix_only_tests ":" posix_only_tests)
