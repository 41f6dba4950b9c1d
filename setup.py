"""The compiled part of the wheel: the CMake build's target tarvik_python
(see pyproject.toml), built in build-wheel/ so the CMake build folder of a
checkout stays untouched."""

import os
import shutil
import subprocess
import sys
from glob import glob

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

SOURCE = os.path.dirname(os.path.abspath(__file__))


class BuildWithCMake(build_py):
    def run(self) -> None:
        super().run()
        cmake_dir = os.path.join(SOURCE, "build-wheel", "cmake")
        subprocess.check_call(["cmake", "-S", SOURCE, "-B", cmake_dir, "-DCMAKE_BUILD_TYPE=Release",
                               "-DTARVIK_BUILD_TESTS=OFF", "-DTARVIK_BUILD_BENCH=OFF",
                               f"-DPython3_EXECUTABLE={sys.executable}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
        subprocess.check_call(["cmake", "--build", cmake_dir, "--target", "tarvik_python", "-j", jobs])
        target = os.path.join(self.build_lib, "tarvik")
        os.makedirs(target, exist_ok=True)
        for module in glob(os.path.join(cmake_dir, "python", "tarvik", "_tarvik.*.so")):
            shutil.copy(module, target)


class BinaryDistribution(Distribution):
    """Tags the wheel for this interpreter and platform: it holds a compiled module."""

    def has_ext_modules(self) -> bool:
        return True


setup(cmdclass={"build_py": BuildWithCMake}, distclass=BinaryDistribution,
      options={"build": {"build_base": os.path.join("build-wheel", "setuptools")}})
