"""Tokenize and count many files on a Dask cluster, or on one machine's cores.

    from distributed import Client
    import karvelo.dask

    client = Client("tcp://HOST:8786")           # or none: Dask's local scheduler
    result = karvelo.dask.count_files(["/shared/src/**/*.[ch]"], comments=True)
    result["total"]["tokens"], result["files"]["/shared/src/main.c"]["kinds"]["word"]

Each file is a partition of its own, read by the worker that runs it: the
files must be visible to every worker under the same name, on a shared file
system, or given as a URL that fsspec opens ("s3://bucket/src/a.c", with the
file system's package installed on the workers). Glob patterns are expanded
where the call is made, so that machine must see the files too; plain names
are only opened by the workers.
"""

import errno
import glob
import os

import dask
import dask.bag

import karvelo

__all__ = ["count_files", "expand_paths", "tokenize_files"]


def _is_url(name):
    return "://" in name


def _expand_url_glob(name):
    import fsspec.core  # only for URLs

    fs, path = fsspec.core.url_to_fs(name)
    return [fs.unstrip_protocol(match) for match in sorted(fs.glob(path)) if not fs.isdir(match)]


def expand_paths(paths_or_globs):
    """The file names that ``paths_or_globs`` stands for, in order, each once.

    It is a name or a list of names (str, bytes or os.PathLike); a name with
    glob characters (``*``, ``?``, ``[``; ``**`` for any depth) stands for the
    files that match it, in sorted order, and must match at least one.
    """
    if isinstance(paths_or_globs, (str, bytes, os.PathLike)):
        paths_or_globs = [paths_or_globs]
    paths = []
    for item in paths_or_globs:
        name = os.fsdecode(os.fspath(item))
        if glob.has_magic(name) and _is_url(name):
            matches = _expand_url_glob(name)
        elif glob.has_magic(name):
            matches = sorted(p for p in glob.glob(name, recursive=True) if not os.path.isdir(p))
        else:
            paths.append(name)
            continue
        if not matches:
            raise FileNotFoundError(errno.ENOENT, "no file matches", name)
        paths += matches
    return list(dict.fromkeys(paths))


def _settings(mode="default", special=None, single_quotes=True, comments=False, max_token_size=None):
    return karvelo._settings(mode, special, single_quotes, comments, max_token_size)


def _read_url(name):
    import fsspec

    with fsspec.open(name, "rb") as file:
        return file.read()


def _tokens_of(path, settings):
    """The (path, Token) pairs of one file, on the worker."""
    if _is_url(path):
        tokens = karvelo.tokenize(_read_url(path), **settings)
    else:
        tokens = karvelo.tokenize_file(path, **settings)
    return [(path, token) for token in tokens]


def _counts_of(path, settings):
    """One file's counts, on the worker."""
    made = _settings(**settings)
    if _is_url(path):
        return karvelo._count_text(_read_url(path), made)
    return karvelo._count_file(path, made)


def _per_file(function, paths, settings):
    """One task a file, which holds its name and settings: no task needs
    another's result, so a worker that is lost costs only its own files."""
    task = dask.delayed(function, pure=True)
    return [task(path, settings) for path in paths]


def tokenize_files(paths_or_globs, **settings):
    """A Dask bag of (path, Token) over the files, one partition a file.

    ``settings`` are those of karvelo.tokenize(); tokens' texts are bytes.
    Nothing is read until the bag is computed; a file that cannot be read
    then raises its OSError from the computation.
    """
    _settings(**settings)  # a bad setting fails here, not on a worker
    partitions = _per_file(_tokens_of, expand_paths(paths_or_globs), settings)
    return dask.bag.from_delayed(partitions) if partitions else dask.bag.from_sequence([], npartitions=1)


def count_files(paths_or_globs, **settings):
    """Count the files' tokens on the current Dask scheduler.

    Returns ``{"files": {path: counts}, "total": counts}``, each ``counts`` a
    dict of ``tokens``, ``lines`` (newlines), ``brace_depth`` ('{' minus '}'
    outside comments and literals; the total adds the files' depths) and
    ``kinds`` (tokens per kind name, every kind present). A worker lost during
    the run costs only its tasks, which Dask runs again elsewhere.
    """
    _settings(**settings)
    paths = expand_paths(paths_or_globs)
    counts = dask.compute(*_per_file(_counts_of, paths, settings))
    return {"files": dict(zip(paths, counts)), "total": _total(counts)}


def _total(counts):
    total = karvelo._empty_counts()
    for one in counts:
        karvelo._add_counts(total, one)
    return total
