"""Tests of tools/lib/tool_support.py, what the Python tools share: file
hashes and text, the cache's manifest, the machine and the build folder."""

import gzip
import os
import shutil
import sys
import tempfile
import unittest

# Importing the tools must leave no bytecode folders in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_loader import TOOLS, load_tool  # noqa: E402

sys.path.insert(0, os.path.join(TOOLS, "lib"))
import tool_support  # noqa: E402


class ToolSupportTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as out:
            out.write(data.encode() if isinstance(data, str) else data)
        return path

    def test_hash_and_text_of_plain_and_compressed_files(self):
        path = self.write("abc", "abc")
        self.assertEqual(tool_support.sha256_of(path), "ba7816bf8f01cfea414140de5dae2223"
                         "b00361a396177a9cb410ff61f20015ad")
        packed = self.write("a.bed.gz", gzip.compress("chr1\t0\t5\n\xff".encode("latin-1")))
        with tool_support.open_text(packed) as text:
            self.assertEqual(text.read(), "chr1\t0\t5\n\ufffd")

    def test_manifest_rows_and_every_fault(self):
        header = "\t".join(tool_support.MANIFEST_COLUMNS)
        row = "snps\tpython3-pybedtools\t1.0\tpath/snps.bed.gz\t100\tabcd\t3"
        self.assertEqual(tool_support.read_manifest(self.folder, missing_ok=True), {})
        with self.assertRaisesRegex(tool_support.ManifestError, "cannot read"):
            tool_support.read_manifest(self.folder)
        cases = [("", "unexpected header"), ("dataset\tpackage\n", "unexpected header"),
                 (header + "\nsnps\tx\n", "MANIFEST.tsv:2: expected 7 fields, found 2")]
        for text, message in cases:
            with self.subTest(text=text):
                self.write(tool_support.MANIFEST, text)
                with self.assertRaisesRegex(tool_support.ManifestError, message):
                    tool_support.read_manifest(self.folder)
        self.write(tool_support.MANIFEST, header + "\n" + row + "\n")
        rows = tool_support.read_manifest(self.folder)
        self.assertEqual(rows["snps"]["sha256"], "abcd")
        self.assertEqual(rows["snps"]["intervals"], "3")

    def test_build_folder_compiler_and_flags(self):
        self.assertEqual(tool_support.cmake_cache(self.folder), {})
        self.assertEqual(tool_support.compiler_and_flags(self.folder), (None, ""))
        self.write("CMakeCache.txt",
                   "# comment\n//help text\n"
                   f"CMAKE_CXX_COMPILER:FILEPATH={sys.executable}\n"
                   "CMAKE_BUILD_TYPE:STRING=Release\n"
                   "CMAKE_CXX_FLAGS:STRING=-march=native\n"
                   "CMAKE_CXX_FLAGS_RELEASE:STRING=-O3 -DNDEBUG\n"
                   "EMPTY:STRING=\n")
        values = tool_support.cmake_cache(self.folder)
        self.assertEqual(values["CMAKE_BUILD_TYPE"], "Release")
        self.assertEqual(values["EMPTY"], "")
        version, flags = tool_support.compiler_and_flags(self.folder)
        self.assertTrue(version.startswith("Python "), version)
        self.assertEqual(flags, "-march=native -O3 -DNDEBUG")

    def test_machine_readings(self):
        self.assertEqual(tool_support.format_load(None), "unknown")
        self.assertEqual(tool_support.format_load([0.5, 0.25, 12]), "0.50 0.25 12.00")
        load = tool_support.load_average()
        self.assertTrue(load is None or len(load) == 3)
        self.assertTrue(tool_support.cpu_model())
        self.assertIsNone(tool_support.first_line([os.path.join(self.folder, "none")]))

    def test_the_tools_use_the_shared_helpers(self):
        fetch_data = load_tool("fetch-data")
        report = load_tool("real-data-report")
        self.assertIs(fetch_data.sha256_of, tool_support.sha256_of)
        self.assertIs(report.sha256_of, tool_support.sha256_of)
        self.assertIs(fetch_data.open_text, tool_support.open_text)
        self.assertIs(report.open_text, tool_support.open_text)
        self.assertEqual(fetch_data.MANIFEST_COLUMNS, tool_support.MANIFEST_COLUMNS)


if __name__ == "__main__":
    unittest.main()
