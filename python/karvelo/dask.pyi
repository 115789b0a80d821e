import os
from typing import Any, Iterable, Literal, TypedDict, Union, overload

import dask.bag
from dask.delayed import Delayed

_Paths = Union[str, bytes, os.PathLike, Iterable[Union[str, bytes, os.PathLike]]]

class Counts(TypedDict):
    tokens: int
    lines: int
    brace_depth: int
    kinds: dict[str, int]

class FileCounts(TypedDict):
    files: dict[str, Counts]
    errors: dict[str, str]
    total: Counts

def expand_paths(paths_or_globs: _Paths) -> list[str]: ...
def tokenize_files(paths_or_globs: _Paths, **settings: Any) -> dask.bag.Bag: ...
@overload
def count_files(paths_or_globs: _Paths, *, compute: Literal[True] = ..., **settings: Any) -> FileCounts: ...
@overload
def count_files(paths_or_globs: _Paths, *, compute: Literal[False], **settings: Any) -> Delayed: ...
