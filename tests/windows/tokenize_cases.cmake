# The runs of karvelo-tokenize whose output the Windows build must give as the
# Linux build does, each run from the folder that holds tokenize/tree: a name,
# the exit status, then the arguments. A case whose name begins with "stdin_"
# has tree/crlf.c on standard input. On Windows tree/crlf.c keeps its CR LF
# line ends, which are read as LF (its Ctrl-Z stays a byte of the text, where
# the C runtime's text mode would end it); the expected output is Linux's for
# the same file with LF line ends.
set(tokenize_cases
    "text_tree 0 tree"
    "json_tree 0 --format=json tree"
    "count_tree 0 --count tree"
    "count_json 0 --count --format=json tree"
    "html_file 0 --format=html tree/latin1.c"
    "jobs_two 0 -j2 --comments --format=json tree tree/crlf.c tree/latin1.c"
    "glob 0 --glob=*.h --glob=[cl]*.c --glob=!latin* tree"
    "stdin_crlf 0 --format=json -"
    "missing_file 1 tree/a.c tree/missing.c"
)

# Splits one case into tokenize_name, tokenize_status and tokenize_args.
macro(tokenize_case_parts case)
    separate_arguments(tokenize_args UNIX_COMMAND "${case}")
    list(POP_FRONT tokenize_args tokenize_name tokenize_status)
endmacro()
