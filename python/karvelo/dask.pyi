import os
from typing import Any, Iterable, TypedDict, Union

import dask.bag

_Paths = Union[str, bytes, os.PathLike, Iterable[Union[str, bytes, os.PathLike]]]

class Counts(TypedDict):
    tokens: int
    lines: int
    brace_depth: int
    kinds: dict[str, int]

class FileCounts(TypedDict):
    files: dict[str, Counts]
    total: Counts

def expand_paths(paths_or_globs: _Paths) -> list[str]: ...
def tokenize_files(paths_or_globs: _Paths, **settings: Any) -> dask.bag.Bag: ...
def count_files(paths_or_globs: _Paths, **settings: Any) -> FileCounts: ...
