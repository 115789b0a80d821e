"""Tokenize and count many files on a Dask cluster, or on one machine's cores.

    from distributed import Client
    import karvelo.dask

    client = Client("tcp://HOST:8786")           # or none: Dask's local scheduler
    result = karvelo.dask.count_files(["/shared/src/**/*.[ch]"], comments=True)
    result["total"]["tokens"], result["files"]["/shared/src/main.c"]["kinds"]["word"]
    result["errors"]                             # {name: why it could not be counted}

Files go to the workers in groups of several MB, each group a task, read by
the worker that runs it: the files must be visible to every worker under the
same name, on a shared file system, or given as a URL that fsspec opens
("s3://bucket/src/a.c", with the file system's package installed on the
workers). Glob patterns are expanded where the call is made, so that machine
must see the files too; it also looks up the sizes of plain names to group
them, and guesses the size of one it cannot see.

On a distributed cluster, every worker must be able to import karvelo: a
call checks the workers first and raises RuntimeError, naming them, when one
cannot.
"""

import errno
import glob
import os
import threading
import warnings
from array import array

import dask
import dask.bag

import karvelo

__all__ = ["count_files", "expand_paths", "tokenize_files"]

# Bytes of files a task takes at most, and at least while there are files
# left: a task costs the scheduler about a millisecond, a group of this size
# takes the worker tens of milliseconds.
_TASK_BYTES = 8 << 20
_SMALLEST_TASK_BYTES = 1 << 20
# Tasks per thread of the cluster, so that a slow one leaves no thread idle for long.
_TASKS_PER_THREAD = 4
# What opening a file costs, in bytes of scanning; and the size assumed for a
# file whose size the calling machine cannot see.
_FILE_COST_BYTES = 4 << 10
_UNSEEN_FILE_BYTES = 64 << 10


def _is_url(name):
    return "://" in name


def _expand_url_glob(name):
    import fsspec.core  # only for URLs

    fs, path = fsspec.core.url_to_fs(name)
    return [fs.unstrip_protocol(match) for match in sorted(fs.glob(path)) if not fs.isdir(match)]


def _split_glob(name):
    """The folder a local glob walks, and the glob below it: the names up to
    the first that holds a glob character, and the rest."""
    names = name.split("/")
    first = next(i for i, part in enumerate(names) if glob.has_magic(part))
    folder = "/".join(names[:first]) or ("/" if name.startswith("/") else ".")
    return folder, "/".join(names[first:])


def _walk(arguments):
    """The files karvelo-tokenize's walk takes for ``arguments``, and what it
    could not walk."""
    files, failures = karvelo._karvelo.list_files(arguments)
    return [os.fsdecode(path) for path in files], failures


def _expand(paths_or_globs):
    """expand_paths, with the messages of the folders that could not be walked."""
    if isinstance(paths_or_globs, (str, bytes, os.PathLike)):
        paths_or_globs = [paths_or_globs]
    paths = []
    failures = []
    for item in paths_or_globs:
        name = os.fsdecode(os.fspath(item))
        magic = glob.has_magic(name)
        if magic and _is_url(name):
            matches = _expand_url_glob(name)
        elif magic:
            folder, pattern = _split_glob(name)
            matches = []
            if os.path.isdir(folder):
                matches, failed = _walk(["--glob=/" + pattern, "--", folder])
                failures += failed
                if folder == ".":
                    matches = [match.removeprefix("./") for match in matches]
        elif _is_url(name):
            paths.append(name)
            continue
        else:
            found, failed = _walk(["--", name])
            paths += found
            failures += failed
            continue
        if not matches:
            raise FileNotFoundError(errno.ENOENT, "no file matches", name)
        paths += matches
    return list(dict.fromkeys(paths)), failures


def expand_paths(paths_or_globs):
    """The file names that ``paths_or_globs`` stands for, in order, each once.

    It is a name or a list of names (str, bytes or os.PathLike), taken as
    karvelo-tokenize takes them: a folder stands for the files of its walk
    (in sorted order, without hidden files, those that .ignore and git's
    ignore files leave out, or linked folders); a name with glob characters
    (``*``, ``?``, ``[``; ``**`` for any depth) for the files of the walk of
    its leading folder that the rest matches, as ``--glob`` matches, and
    must match at least one. A folder that cannot be walked is a warning.
    """
    paths, failures = _expand(paths_or_globs)
    for failure in failures:
        warnings.warn(failure, RuntimeWarning, stacklevel=2)
    return paths


def _settings(mode="default", special=None, single_quotes=True, comments=False, max_token_size=None, language="generic",
              blanks=False):
    return karvelo._settings(mode, special, single_quotes, comments, max_token_size, language, blanks)


# ---- The cluster ---------------------------------------------------------------


def _distributed_client():
    """The distributed Client that dask.compute() would use now, or None."""
    try:
        from distributed import Client
    except ImportError:
        return None
    client = getattr(dask.base.get_scheduler(), "__self__", None)
    return client if isinstance(client, Client) else None


# Workers that imported karvelo, by client id: each is asked once.
_checked_workers = {}
_checked_lock = threading.Lock()


def _check_workers(client):
    """Raises RuntimeError, naming them, when workers cannot import karvelo.

    A task of such a worker would fail to load, and the scheduler would keep
    waiting for it. The check runs exec, which every worker can load, on an
    import statement in a namespace of its own.
    """
    with _checked_lock:
        checked = _checked_workers.setdefault(client.id, set())
        workers = set(client.scheduler_info()["workers"]) - checked
    if not workers:
        return
    results = client.run(exec, "import karvelo.dask", {}, workers=list(workers), on_error="return")
    # A worker that left meanwhile is no reason to fail; it is asked again if it comes back.
    failed = {worker: result for worker, result in results.items() if isinstance(result, ImportError)}
    with _checked_lock:
        checked.update(worker for worker, result in results.items() if not isinstance(result, BaseException))
    if failed:
        listed = "; ".join(f"{worker}: {type(error).__name__}: {error}" for worker, error in sorted(failed.items()))
        raise RuntimeError(
            f"karvelo cannot be imported on {len(failed)} of the cluster's workers ({listed}): start each worker "
            f"with a Python that has karvelo installed, as in `.venv/bin/python -m distributed.cli.dask_worker "
            f"tcp://HOST:8786`")


def _threads():
    """Threads the current scheduler runs tasks on, after checking a cluster's workers."""
    client = _distributed_client()
    if client is None:
        return os.cpu_count() or 1
    _check_workers(client)
    return max(1, sum(client.nthreads().values()))


# ---- Groups of files -------------------------------------------------------------


def _costs(paths):
    """The bytes of scanning that each file stands for, as far as this machine can see."""
    local = [path for path in paths if not _is_url(path)]
    found = array("q")
    found.frombytes(karvelo._karvelo.file_sizes([os.fsencode(path) for path in local]))
    sizes = iter(found)
    costs = []
    for path in paths:
        size = -1 if _is_url(path) else next(sizes)
        costs.append(size + _FILE_COST_BYTES if size >= 0 else _UNSEEN_FILE_BYTES)
    return costs


def _groups(paths, threads):
    """The paths in order, cut into groups of about the same number of bytes:
    several MB each, and enough groups to keep every thread busy."""
    costs = _costs(paths)
    wanted = sum(costs) // (threads * _TASKS_PER_THREAD)
    target = min(_TASK_BYTES, max(_SMALLEST_TASK_BYTES, wanted))
    groups = []
    group = []
    held = 0
    for path, cost in zip(paths, costs):
        group.append(path)
        held += cost
        if held >= target:
            groups.append(group)
            group, held = [], 0
    if group:
        groups.append(group)
    return groups


def _read_url(name):
    import fsspec

    with fsspec.open(name, "rb") as file:
        return file.read()


# ---- Tasks, on the workers -------------------------------------------------------


# A task holds its group of names as one str, joined by NUL, which no name
# holds: Dask walks a list argument item by item, for each task, where the
# graph is built.
def _joined(paths):
    return "\0".join(paths)


def _names(joined):
    return joined.split("\0")


def _tokens_of(joined, settings):
    """The (path, Token) pairs of a group of files."""
    pairs = []
    for path in _names(joined):
        if _is_url(path):
            tokens = karvelo.tokenize(_read_url(path), **settings)
        else:
            tokens = karvelo.tokenize_file(path, **settings)
        pairs += [(path, token) for token in tokens]
    return pairs


def _url_counts(name, settings, made):
    """A URL's counts, as a row of _count_files(), or why it could not be
    counted, in the words karvelo-tokenize has for a file."""
    try:
        data = _read_url(name)
    except OSError as error:
        return karvelo._karvelo.stop_message("could_not_open", name, str(error.strerror or error), 0, 0, "")
    try:
        tokens, lines, brace_depth, kinds = karvelo._count_text(data, made)
    except karvelo.TokenTooLong as error:
        limit = str(settings.get("max_token_size"))
        return karvelo._karvelo.stop_message("token_too_long", name, str(error), error.line, error.column, limit)
    return [tokens, lines, brace_depth, *kinds]


def _counts_of(joined, settings):
    """The counts of a group of files, as karvelo._count_files() gives them:
    an array of numbers, which travels between processes at once, and the
    failures. The files on this machine are read and counted in one call,
    with the GIL let go; URLs are read one by one."""
    paths = _names(joined)
    made = _settings(**settings)
    local = [path for path in paths if not _is_url(path)]
    if len(local) == len(paths):
        return karvelo._count_files(paths, made)
    local_rows, local_failures = karvelo._count_files(local, made)
    rows = array("q")
    failures = {}
    at = 0
    for index, path in enumerate(paths):
        if _is_url(path):
            counted = _url_counts(path, settings, made)
        elif at in local_failures:
            counted = local_failures[at]
        else:
            counted = local_rows[at * karvelo._COUNT_ROW:(at + 1) * karvelo._COUNT_ROW]
        if not _is_url(path):
            at += 1
        if isinstance(counted, str):
            failures[index] = counted
            counted = [0] * karvelo._COUNT_ROW
        rows.extend(counted)
    return rows, failures


def _merged(groups, results):
    files = {}
    errors = {}
    total = [0] * karvelo._COUNT_ROW
    for paths, (rows, failures) in zip(groups, results):
        for index, path in enumerate(paths):
            if index in failures:
                errors[path] = failures[index]
            else:
                files[path] = karvelo._row_counts(rows, index)
        total = [sum(rows[column::karvelo._COUNT_ROW], start) for column, start in enumerate(total)]
    return {"files": files, "errors": errors, "total": karvelo._row_counts(total, 0)}


def _tasks(function, groups, settings):
    """One task a group of files, which holds their names and the settings:
    no task needs another's result, so a worker that is lost costs only its
    own groups, which Dask runs again elsewhere."""
    task = dask.delayed(function, pure=False)
    return [task(_joined(group), settings) for group in groups]


# ---- The API ---------------------------------------------------------------------


def tokenize_files(paths_or_globs, **settings):
    """A Dask bag of (path, Token) over the files, in order, a partition a group of files.

    ``settings`` are those of karvelo.tokenize(); tokens' texts are bytes.
    Nothing is read until the bag is computed; a file that cannot be read
    then raises its OSError from the computation.
    """
    _settings(**settings)  # a bad setting fails here, not on a worker
    paths = expand_paths(paths_or_globs)
    if not paths:
        return dask.bag.from_sequence([], npartitions=1)
    return dask.bag.from_delayed(_tasks(_tokens_of, _groups(paths, _threads()), settings))


def count_files(paths_or_globs, *, compute=True, **settings):
    """Count the files' tokens on the current Dask scheduler.

    Returns ``{"files": {path: counts}, "errors": {path: message}, "total":
    counts}``. Each ``counts`` is a dict of ``tokens``, ``lines`` (newlines),
    ``brace_depth`` ('{' minus '}' outside comments and literals; the total
    adds the files' depths) and ``kinds`` (tokens per kind name, every kind
    present). A file that cannot be opened or read, or has a token over
    max_token_size, is not counted: ``errors`` says why, in karvelo-tokenize's
    words ("can't open NAME: No such file or directory"), and the rest are.

    With ``compute=False`` it returns a dask Delayed of that dict instead, to
    compute later, or on a distributed Client with a progress bar::

        future = client.compute(karvelo.dask.count_files(paths, compute=False))
        distributed.progress(future)
        result = future.result()

    A worker lost during the run costs only its tasks, which Dask runs again
    elsewhere.
    """
    if not isinstance(compute, bool):
        raise TypeError(f"compute is True or False, not {type(compute).__name__}")
    _settings(**settings)
    paths = expand_paths(paths_or_globs)
    groups = _groups(paths, _threads())
    tasks = _tasks(_counts_of, groups, settings)
    if not compute:
        return dask.delayed(_merged, pure=True)(groups, tasks)
    # Merged here rather than in a task: the counts travel as tuples, which
    # is several times faster than the dicts they become.
    return _merged(groups, dask.compute(*tasks))
