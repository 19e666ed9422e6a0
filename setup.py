"""Builds the compiled module of the `vellacor` package with the project's
CMake build: only the target vellacor_python, in a folder of its own, for the
interpreter that runs pip. The examples go into the package beside it."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent


def project_version():
    cmake = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(Vellacor VERSION ([\d.]+)", cmake).group(1)


def pybind11_hints():
    """Where Debian's python3-pybind11 says its CMake files are, if it is there."""
    try:
        import pybind11
    except ImportError:
        return []
    return [f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # VELLACOR_CMAKE_BUILD_DIR keeps the CMake build elsewhere (tests,
        # repeated installs); by default it lives under setuptools' own folder.
        build = Path(os.environ.get("VELLACOR_CMAKE_BUILD_DIR") or Path(self.build_temp).resolve() / "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DVELLACOR_BUILD_TESTS=OFF", "-DVELLACOR_BUILD_BENCH=OFF", "-DVELLACOR_BUILD_GUI=OFF",
                     "-DVELLACOR_PYTHON_REQUIRED=ON", f"-DPython3_EXECUTABLE={sys.executable}", *pybind11_hints()]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "vellacor_python", "-j", jobs], check=True)
        built = sorted((build / "python" / "vellacor").glob("_vellacor*.so"))
        if len(built) != 1:
            sys.exit(f"the CMake build left {len(built)} compiled modules in {build / 'python' / 'vellacor'}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


class WithExamples(build_py):
    def run(self):
        super().run()
        examples = Path(self.build_lib) / "vellacor" / "examples"
        examples.mkdir(parents=True, exist_ok=True)
        for example in sorted((ROOT / "examples").iterdir()):
            if example.suffix in (".py", ".ipynb"):
                shutil.copyfile(example, examples / example.name)


setup(
    version=project_version(),
    ext_modules=[Extension("vellacor._vellacor", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "build_py": WithExamples},
    # Not the project's own build/ folder: setuptools' scratch stays apart.
    options={"build": {"build_base": "build-wheel"}},
)
