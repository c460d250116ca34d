#!/usr/bin/env python3
"""Installs the project under a fresh prefix and builds the README's example
program against the installed copy, both ways the README shows: with
pkg-config and as a CMake project with find_package. Each build must run and
print what the README says it prints. The readers' header is installed with
them, and the example it shows builds against the installed readers alone
and reads a gzip-compressed file.

    install_test.py BUILD_DIR SOURCE_DIR
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

BUILD_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
del sys.argv[1:3]


def readme_section(title):
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    start = text.index("## " + title + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def fenced_blocks(section, language):
    return re.findall(r"```" + language + r"\n(.*?)```", section, re.S)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{command} failed ({result.returncode}):\n"
                             f"{result.stdout}\n{result.stderr}")
    return result.stdout


class InstalledLibraryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="stabbing-install-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix])
        section = readme_section("Using the library")
        cls.program = fenced_blocks(section, "cpp")[0]
        cls.cmake_project = fenced_blocks(section, "cmake")[0]
        cls.shell = fenced_blocks(section, "sh")
        cls.expected = fenced_blocks(section, "text")[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def project_folder(self, name):
        folder = os.path.join(self.scratch, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "genes.cpp"), "w", encoding="utf-8") as f:
            f.write(self.program)
        return folder

    def reader_example(self):
        """The example program of the installed <stabbing/interval_reader.h>."""
        header = os.path.join(self.prefix, "include", "stabbing", "interval_reader.h")
        with open(header, encoding="utf-8") as f:
            lines = f.read().splitlines()
        start = next(k for k, line in enumerate(lines) if line.startswith("// Example:"))
        end = next(k for k in range(start, len(lines))
                   if lines[k].startswith("// What it reads."))
        body = [line[2:] for line in lines[start + 1:end]]
        return textwrap.dedent("\n".join(body)).strip() + "\n"

    def test_installs_headers_library_package_and_pkg_config_file(self):
        for part in ["include/stabbing/interval_index.h",
                     "include/stabbing/integer_column.h",
                     "include/stabbing/version.h",
                     "include/stabbing/interval_reader.h",
                     "lib/cmake/stabbing/stabbingConfig.cmake",
                     "lib/pkgconfig/stabbing.pc",
                     "lib/pkgconfig/stabbing-readers.pc",
                     "bin/stabbing", "bin/stabbing-intersect",
                     "bin/stabbing-benchmark", "bin/stabbing-compare"]:
            self.assertTrue(os.path.exists(os.path.join(self.prefix, part)), part)

    def test_the_index_needs_no_compression_library(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib", "pkgconfig"))
        index = run(["pkg-config", "--static", "--libs", "stabbing"], env=env).split()
        self.assertIn("-lstabbing", index)
        for library in ["-lz", "-lisal"]:
            self.assertNotIn(library, index)
        readers = run(["pkg-config", "--static", "--libs", "stabbing-readers"], env=env)
        self.assertIn("-lz", readers.split())

    def test_reader_example_builds_against_the_installed_readers(self):
        folder = os.path.join(self.scratch, "reader")
        os.makedirs(folder)
        with open(os.path.join(folder, "cover.cpp"), "w", encoding="utf-8") as f:
            f.write(self.reader_example())
        with gzip.open(os.path.join(folder, "cover.bed.gz"), "wt") as f:
            f.write("chrom\tstart\tend\nchr2\t0\t10\nchr1\t5\t7\nchr2\t20\t25\n")
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib", "pkgconfig"))
        run(["bash", "-c", "c++ -std=c++20 cover.cpp $(pkg-config --cflags --libs --static "
             "stabbing-readers) -o cover"], cwd=folder, env=env)
        self.assertEqual(run([os.path.join(folder, "cover"), "cover.bed.gz"], cwd=folder),
                         "chr1\t2\nchr2\t15\n")

    def test_pkg_config_build_as_written(self):
        folder = self.project_folder("pkg-config")
        command = next(line for block in self.shell for line in block.splitlines()
                       if "pkg-config" in line)
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib", "pkgconfig"))
        run(["bash", "-c", command], cwd=folder, env=env)
        self.assertEqual(run([os.path.join(folder, "genes")]), self.expected)

    def test_cmake_project_with_find_package(self):
        folder = self.project_folder("cmake")
        with open(os.path.join(folder, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(self.cmake_project)
        build = os.path.join(folder, "build")
        run(["cmake", "-S", folder, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix])
        run(["cmake", "--build", build])
        self.assertEqual(run([os.path.join(build, "genes")]), self.expected)


if __name__ == "__main__":
    unittest.main()
