"""Builds the extension module stabbing._core for pip: configures the project
with CMake for the interpreter pip runs under and builds only the module's
target, then hands the module to setuptools. The package's metadata is in
pyproject.toml."""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "include", "stabbing", "version.h"),
              encoding="utf-8") as header:
        text = header.read()
    return ".".join(re.search(r"#define STABBING_VERSION_" + part + r" (\d+)", text).group(1)
                    for part in ("MAJOR", "MINOR", "PATCH"))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        print(f"stabbing: building the module for {sys.executable} in {build}")
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython_EXECUTABLE={sys.executable}",
                        "-DSTABBING_REQUIRE_PYTHON=ON", "-DSTABBING_BUILD_TESTS=OFF",
                        "-DSTABBING_BUILD_BENCH=OFF"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "stabbing_python",
                        "--parallel", str(os.cpu_count() or 1)], check=True)
        built = glob.glob(os.path.join(build, "python", "stabbing", "_core*.so"))
        if len(built) != 1:
            raise RuntimeError(f"expected one module _core*.so in {build}, found {built}")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(version=project_version(),
      ext_modules=[Extension("stabbing._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
