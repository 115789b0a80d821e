"""Builds karvelo._karvelo with the project's own CMake build, so that the
module compiles the tokenizer from the same source list as everything else."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# Everything the package's build writes stays in one git-ignored folder, away
# from build/, which is the CMake release preset's.
BUILD = ROOT / "build-python"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Karvelo VERSION (\S+)", text).group(1)


def pybind11_hints():
    """Where pybind11's CMake files are, when its Python package says so."""
    try:
        import pybind11
    except ImportError:
        return []  # CMake then finds pybind11-dev's own
    return [f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        output = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        tree = BUILD / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(tree),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKARVELO_BUILD_PYTHON=ON",
            "-DKARVELO_BUILD_TESTS=OFF",
            "-DKARVELO_BUILD_BENCH=OFF",
            f"-DKARVELO_PYTHON_OUTPUT_DIR={output}",
            f"-DPython_EXECUTABLE={sys.executable}",
            *pybind11_hints(),
        ]
        if shutil.which("ninja") and not (tree / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        jobs = os.environ.get("KARVELO_BUILD_JOBS", "2")
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(tree), "--target", "karvelo_python", "-j", jobs], check=True)


BUILD.mkdir(exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("karvelo._karvelo", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD / "setuptools")}, "egg_info": {"egg_base": str(BUILD)}},
)
