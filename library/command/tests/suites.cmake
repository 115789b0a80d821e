# The command's tests that look inside it (its escaping, its globs and the
# queue of inputs), kept beside it so that its headers stay its own; the
# Linux and the Windows test programs both build them.
set(karvelo_command_suites
    ${CMAKE_CURRENT_LIST_DIR}/tokenize_command_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tokenize_glob_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tokenize_queue_test.cpp)
