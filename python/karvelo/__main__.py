"""python -m karvelo [OPTION]... [FILE|FOLDER]...: karvelo-tokenize, run by the module.

The command's own code: the same options, output byte for byte, folder walk,
messages (named "karvelo") and exit status; python -m karvelo --help says it all.
"""

import os
import sys

from karvelo import _karvelo


def main(arguments=None):
    """Runs the command over `arguments` (sys.argv[1:] by default) and answers its exit status."""
    if arguments is None:
        arguments = sys.argv[1:]
    # The run writes to the descriptors itself, after what Python holds.
    sys.stdout.flush()
    sys.stderr.flush()
    return _karvelo.run_command([os.fsencode(argument) for argument in arguments])


if __name__ == "__main__":
    sys.exit(main())
