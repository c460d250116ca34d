"""Tests of what the tools share in stabbing_tools: file hashes and text and
the cache's manifest (datasets), the machine and the build folder (machine),
tables and targets (text), and the bar chart (charts)."""

import gzip
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tools_path import FolderTest  # noqa: E402
from stabbing_tools import charts, datasets, machine, text  # noqa: E402


class FilesAndMachineTest(FolderTest):
    def test_hash_and_text_of_plain_and_compressed_files(self):
        path = self.write("abc", "abc")
        self.assertEqual(datasets.sha256_of(path), "ba7816bf8f01cfea414140de5dae2223"
                         "b00361a396177a9cb410ff61f20015ad")
        packed = self.write("a.bed.gz", gzip.compress("chr1\t0\t5\n\xff".encode("latin-1")))
        with datasets.open_text(packed) as lines:
            self.assertEqual(lines.read(), "chr1\t0\t5\n\ufffd")

    def test_manifest_rows_and_every_fault(self):
        header = "\t".join(datasets.MANIFEST_COLUMNS)
        row = "snps\tpython3-pybedtools\t1.0\tpath/snps.bed.gz\t100\tabcd\t3"
        self.assertEqual(datasets.read_manifest(self.folder, missing_ok=True), {})
        with self.assertRaisesRegex(datasets.ManifestError, "cannot read"):
            datasets.read_manifest(self.folder)
        cases = [("", "unexpected header"), ("dataset\tpackage\n", "unexpected header"),
                 (header + "\nsnps\tx\n", "MANIFEST.tsv:2: expected 7 fields, found 2")]
        for content, message in cases:
            with self.subTest(content=content):
                self.write(datasets.MANIFEST, content)
                with self.assertRaisesRegex(datasets.ManifestError, message):
                    datasets.read_manifest(self.folder)
        self.write(datasets.MANIFEST, header + "\n" + row + "\n")
        rows = datasets.read_manifest(self.folder)
        self.assertEqual(rows["snps"]["sha256"], "abcd")
        self.assertEqual(rows["snps"]["intervals"], "3")

    def test_build_folder_compiler_and_flags(self):
        self.assertEqual(machine.cmake_cache(self.folder), {})
        self.assertEqual(machine.compiler_and_flags(self.folder), (None, ""))
        self.write("CMakeCache.txt",
                   "# comment\n//help text\n"
                   f"CMAKE_CXX_COMPILER:FILEPATH={sys.executable}\n"
                   "CMAKE_BUILD_TYPE:STRING=Release\n"
                   "CMAKE_CXX_FLAGS:STRING=-march=native\n"
                   "CMAKE_CXX_FLAGS_RELEASE:STRING=-O3 -DNDEBUG\n"
                   "EMPTY:STRING=\n")
        values = machine.cmake_cache(self.folder)
        self.assertEqual(values["CMAKE_BUILD_TYPE"], "Release")
        self.assertEqual(values["EMPTY"], "")
        version, flags = machine.compiler_and_flags(self.folder)
        self.assertTrue(version.startswith("Python "), version)
        self.assertEqual(flags, "-march=native -O3 -DNDEBUG")

    def test_machine_readings(self):
        self.assertEqual(machine.format_load(None), "unknown")
        self.assertEqual(machine.format_load([0.5, 0.25, 12]), "0.50 0.25 12.00")
        load = machine.load_average()
        self.assertTrue(load is None or len(load) == 3)
        self.assertTrue(machine.cpu_model())
        self.assertIsNone(machine.first_line([os.path.join(self.folder, "none")]))

    def test_derived_files_are_made_again_only_when_source_or_bytes_change(self):
        source = self.write("a.bed", "chr1\t0\t5\nchr1\t9\t12\n")
        row = {"dataset": "a", "package": ".", "path": "a.bed",
               "sha256": datasets.sha256_of(source)}
        made = []

        def make(from_path, to_path):
            made.append(from_path)
            return datasets.write_starts(from_path, to_path)
        path, first = datasets.derive(self.folder, "starts.bed", row, make)
        self.assertEqual((len(made), first["intervals"]), (1, 2))
        datasets.derive(self.folder, "starts.bed", row, make)
        self.assertEqual(len(made), 1)  # recorded in DERIVED.tsv, unchanged
        with open(path, "a", encoding="utf-8") as damaged:
            damaged.write("x")
        datasets.derive(self.folder, "starts.bed", row, make)
        self.assertEqual(len(made), 2)
        datasets.derive(self.folder, "starts.bed", dict(row, sha256="other"), make)
        self.assertEqual(len(made), 3)
        self.assertEqual(datasets.read_derived(self.folder)["starts.bed"]["source_sha256"],
                         "other")

    def test_shape_of_bed_and_gff_records(self):
        bed = self.write("s.bed", "# c\nchr1\t0\t100\nchr1\t10\t20\nchr1\t20\t30\n"
                                  "chr2\t5\t5\n")
        # Touching records do not overlap: two at the most, not three.
        self.assertEqual(datasets.interval_shape(bed), (100, 2))
        gff = self.write("s.gff", "c\ts\tgene\t1\t10\t.\t+\t.\tx\n"
                                  "c\ts\texon\t10\t10\t.\t+\t.\tx\n")
        self.assertEqual(datasets.interval_shape(gff), (10, 2))


class TextTest(FolderTest):
    def test_numbers(self):
        cases = [(None, "–"), (0.123456, "0.123"), (12.345, "12.3"), (999.4, "999"),
                 (1234.5, "1,234"), (2e6, "2,000,000")]
        for value, shown in cases:
            with self.subTest(value=value):
                self.assertEqual(text.number(value), shown)
        self.assertEqual(text.power_of_ten(10000), "10^4")
        self.assertEqual(text.power_of_ten(100), "100")
        self.assertEqual(text.power_of_ten(30000), "30,000")

    def test_a_figure_is_never_rounded_onto_its_bound(self):
        cases = [(1.5, 1.5, "1.50"), (1.504, 1.5, "1.504"), (1.49999, 1.5, "1.49999"),
                 (0.8, 1.5, "0.80")]
        for value, bound, shown in cases:
            with self.subTest(value=value):
                self.assertEqual(text.against(value, bound), shown)

    def test_targets_are_met_by_their_comparison(self):
        cases = [("≤", 2.0, True), ("≤", 2.01, False), ("≥", 2.0, True), ("≥", 1.99, False),
                 ("<", 2.0, False), ("<", 1.99, True)]
        for op, value, met in cases:
            with self.subTest(op=op, value=value):
                self.assertEqual(text.Target("t", value, op, 2).met, met)
        lines = text.target_lines([text.Target("a", 1, "≤", 2, "here"),
                                   text.Target("b", 3, "≤", 2, "there")])
        self.assertEqual(lines[2], "1 of 2 targets met.")
        self.assertIn("| b | there | 3.00 | ≤ 2 | **missed** |", lines)

    def test_tables_and_included_files(self):
        self.assertEqual(text.table(["a", "b"], [[1, "x"]], "lr"),
                         ["| a | b |", "|---|---:|", "| 1 | x |"])
        self.assertEqual(text.included(os.path.join(self.folder, "none.md")), [])
        path = self.write("notes.md", "# Old title\n\nA line.\n")
        self.assertEqual(text.included(path), ["# Old title", "", "A line.", ""])
        self.assertEqual(text.included(path, "## Findings"), ["## Findings", "", "A line.", ""])


class BarChartTest(unittest.TestCase):
    def test_bars_their_labels_and_the_value_axis(self):
        script = charts.bar_chart("b.png", "title", "ns", ["one", "two"],
                                  [("first", [1.0, None]), ("second", [2.0, 100.0])])
        # A factor of 100 between the values: a logarithmic axis from a power of ten.
        self.assertIn("set logscale x", script)
        self.assertIn("set xrange [1:600.0]", script)
        self.assertIn('set ytics ("one" 0, "two" 1)', script)
        # No bar where a value is missing: one for the first series, two for the second.
        data = script.split("\nplot ", 1)[1]
        self.assertEqual(data.count(' "1"\n') + data.count(' "2"\n') + data.count(' "100"\n'),
                         3)
        linear = charts.bar_chart("b.png", "title", "ns", ["one"], [("s", [2.0]), ("t", [3.0])])
        self.assertIn("unset logscale x", linear)
        self.assertIsNone(charts.bar_chart("b.png", "t", "ns", ["one"], [("s", [None])]))


if __name__ == "__main__":
    unittest.main()
