# The tokenizer's suites and what they share, for the Linux and the Windows
# test programs alike: one list, so that a new suite joins both.
set(karvelo_tokenizer_suites
    tokenizer_scan_table_test.cpp
    tokenizer_counts_test.cpp
    tokenizer_errors_test.cpp
    tokenizer_limit_test.cpp
    tokenizer_source_test.cpp
    tokenizer_settings_test.cpp
    tokenizer_file_test.cpp
    tokenizer_language_test.cpp
    tokenizer_blanks_test.cpp
    tokenizer_resume_test.cpp
    document_test.cpp
    byte_scan_test.cpp
    support/scan_checks.cpp
    support/scan_table.cpp)
