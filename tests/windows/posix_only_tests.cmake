# What of the shared test suites the Windows build leaves out, each with its
# reason; the one place that says so.
#
# Suites not built for Windows:
#   tests/pondrix_test.cpp          runs Pondrix in child processes (fork), on pseudo-terminals and
#                                   under valgrind; under Wine the checks of run_under_wine.cmake run it
#   tests/tokenize_command_test.cpp, tokenize_tree_test.cpp, tokenize_live_test.cpp, tokenize_faults_test.cpp
#                                   run karvelo-tokenize in child processes (fork, pipes, pseudo-terminals,
#                                   ulimit, /dev/full, FIFOs, symbolic links); under Wine the cases of
#                                   tokenize_cases.cmake run karvelo-tokenize.exe
#   tests/tokenize_glob_test.cpp    holds the command's own glob matching, which Windows uses, against
#                                   the C library's fnmatch, which Windows lacks
#   tests/exports_test.cpp          reads the ELF export table with nm; check_exports.cmake reads the DLL's
#   tests/fuzz_corpus_test.cpp      replays the fuzz corpus; its checks name their file by getpid()
#
# Tests of the suites that are built, left out by --gtest_filter (patterns joined by ':'):
set(posix_only_tests
    # Reads /proc/self/mem, whose read fails with EIO; there is no such file on Windows.
    "TokenizerErrors.ReadErrorOnAFileEndsTheTextWithTheSystemsReason"
)
list(JOIN posix_only_tests ":" posix_only_tests)
