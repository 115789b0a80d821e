# What of the shared test suites the Windows build leaves out, each with its
# reason; the one place that says so.
#
# Suites not built for Windows:
#   tests/pondrix_test.cpp          runs Pondrix in child processes (fork), on pseudo-terminals and
#                                   under valgrind; under Wine the checks of run_under_wine.cmake run it
#   tests/tokenize_live_test.cpp    drives karvelo-tokenize while it runs, on pseudo-terminals (colour,
#                                   the progress line) and through pipes it writes and polls (fork,
#                                   poll); the HTML page is drawn by Chromium, whose PNG is read with
#                                   the system's zlib (dlopen). Under Wine tokenize_flushes_while_a_pipe_waits
#                                   of run_under_wine.cmake checks the flush before a pipe waits, and
#                                   tokenize_html_test.cpp the page as written
#   tests/exports_test.cpp          reads the ELF export table with nm; check_exports.cmake reads the DLL's
#
# Tests of the suites that are built, left out by --gtest_filter (patterns joined by ':'):
set(faults "Command/TokenizeFaults.SaysWhatFailedAndKeepsTheRest")
set(posix_only_tests
    # Reads /proc/self/mem, whose read fails with EIO; there is no such file on Windows.
    "TokenizerErrors.ReadErrorOnAFileEndsTheTextWithTheSystemsReason"
    # chmod 000 takes the reading away; Windows has access control lists instead of these
    # permission bits.
    "${faults}/unreadable_file"
    "${faults}/unreadable_folder"
    # A FIFO made by mkfifo.
    "${faults}/FIFO"
    # /dev/zero, an endless device file; with ulimit -v for the running out of memory.
    "${faults}/_dev_zero_with_the_size_capped"
    "${faults}/_dev_zero_with_no_size_cap__out_of_memory"
    "${faults}/out_of_memory_before_the_default_cap__between_two_files"
    # ulimit: the address space that runs out while a token is written, that leaves no room for
    # the threads' stacks, or that makes malloc set errno while a folder is listed.
    "${faults}/out_of_memory_while_writing_a_token"
    "${faults}/out_of_memory_while_writing_a_token__JSON"
    "${faults}/no_thread_can_start"
    "${faults}/folder_listed_under_a_low_memory_limit"
    # Reads /proc/self/mem, as above.
    "${faults}/read_error"
    # Files of Linux's /proc and /sys, which Windows has not (Wine shows the host's).
    "${faults}/files_whose_size_is_not_what_they_hold"
    # A shell pipeline holds the command back while truncate or printf changes the file it
    # reads, and head closes the pipe midway through the output: runChild's outputs are read
    # to the end or closed before the child starts (the closed pipe cases run on Windows).
    "${faults}/file_that_shrinks_while_it_is_read"
    "${faults}/file_that_grows_while_it_is_read"
    "${faults}/file_rewritten_at_the_same_size_while_it_is_read"
    "${faults}/pipe_closed_midway__EPIPE_"
    # The shell sends the command's output to a file (>, >>) and ulimit -f bounds a run that would
    # read it back.
    "${faults}/output_file_inside_the_walked_tree"
    "${faults}/output_file_inside_the_walked_tree__four_jobs"
    "${faults}/output_file_named__appended_to"
    "${faults}/output_file_as_standard_input"
    # The shell joins standard error to standard output (2>&1).
    "${faults}/message_among_the_output__one_stream"
    # Wine 8 makes no symbolic links (CreateSymbolicLink fails with "Function not implemented");
    # Windows itself does, given the privilege.
    "TokenizeLinkedTree.*"
    "${faults}/dangling_link_in_a_walk"
    "${faults}/dangling_link_in_a_walk____follow"
    # Names a missing file with control characters, which Windows file names cannot hold.
    "${faults}/names_in_messages_escaped"
    # Name files with a newline, or with < and >, which Windows file names cannot hold.
    "TokenizeTree.FilesFromListsNamesByNul"
    "TokenizeHtml.NamesAndTextAreEscaped"
    # /dev/full, a device whose writes fail with ENOSPC.
    "${faults}/_dev_full"
    "${faults}/_dev_full____help"
    "${faults}/_dev_full____version"
)
list(JOIN posix_only_tests ":" posix_only_tests)
