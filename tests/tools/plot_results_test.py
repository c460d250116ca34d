"""Tests of tools/plot-results: summary figures, malformed logs, drawing."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "plot-results")

# n = 10: three runs; n = 20: two runs, one without results.
LOG = (
    "10\t0\t20\t0.5\t0.2\t100\t50\t100\n"
    "10\t1\t20\t0.1\t0.4\t100\t25\t100\n"
    "10\t2\t20\t0.3\t0.3\t100\t100\t100\n"
    "20\t0\t40\t2\t1\t50\t0\t0\n"
    "20\t1\t40\t1e-05\t3\t50\t10\t30\n"
)


class PlotResultsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        return path

    def run_tool(self, *arguments):
        return subprocess.run([sys.executable, TOOL, *arguments], text=True,
                              capture_output=True, check=False)

    def summary(self, label):
        with open(os.path.join(self.folder, "out", f"summary-{label}.tsv"),
                  encoding="utf-8") as table:
            return [line.split("\t") for line in table.read().splitlines()]

    @unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
    def test_summary_holds_exact_medians_minima_and_maxima(self):
        log = self.write("log.txt", LOG)
        result = self.run_tool("-o", os.path.join(self.folder, "out"), f"a={log}")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = self.summary("a")
        self.assertEqual(rows[0][:5], ["n", "runs", "preprocessing_median",
                                       "preprocessing_min", "preprocessing_max"])
        self.assertEqual(len(rows[0]), 11)
        # Preprocessing; query time / 100 queries; inspections / results.
        self.assertEqual(rows[1], ["10", "3", "0.3", "0.1", "0.5",
                                   "0.003", "0.002", "0.004", "2", "1", "4"])
        # An even count takes the mean of the middle two; a run without
        # results defines no inspections per result.
        self.assertEqual(rows[2], ["20", "2", "1.000005", "1e-05", "2",
                                   "0.04", "0.02", "0.06", "3", "3", "3"])

    @unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
    def test_figures_name_every_series(self):
        first = self.write("first.txt", LOG)
        second = self.write("second.txt", LOG.replace("\t0.2\t", "\t0.9\t"))
        out = os.path.join(self.folder, "out")
        result = self.run_tool("-o", out, f"forest={first}", f"window-2={second}")
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in ("preprocessing", "query-per-query", "inspections-per-result"):
            for extension in ("png", "svg"):
                path = os.path.join(out, f"{name}.{extension}")
                self.assertGreater(os.path.getsize(path), 1000, path)
            with open(os.path.join(out, f"{name}.svg"), encoding="utf-8") as svg:
                text = svg.read()
            self.assertIn("forest", text)
            self.assertIn("window-2", text)

    def test_malformed_lines_name_file_and_line(self):
        cases = [
            ("10\t0\t20\t0\t0\t50\t1\n", "expected 8 tab-separated fields, found 7"),
            ("10\t0\t20\t0\tfast\t50\t1\t2\n", "not a number"),
            ("10 0 20 0 0 50 1 2\n", "found 1"),
            ("10\t0\t20\t0\tnan\t50\t1\t2\n", "not a finite number"),
        ]
        for line, reason in cases:
            log = self.write("bad.txt", LOG + line)
            result = self.run_tool("-o", os.path.join(self.folder, "out"), f"a={log}")
            self.assertEqual(result.returncode, 1, line)
            self.assertIn(f"{log}:6: ", result.stderr)
            self.assertIn(reason, result.stderr)

    def test_empty_or_missing_log_is_reported(self):
        empty = self.write("empty.txt", "")
        result = self.run_tool("-o", os.path.join(self.folder, "out"), f"a={empty}")
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{empty}: the log is empty", result.stderr)
        missing = os.path.join(self.folder, "missing.txt")
        result = self.run_tool("-o", os.path.join(self.folder, "out"), f"a={missing}")
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot read", result.stderr)

    def test_labels_become_file_names_so_they_are_checked(self):
        log = self.write("log.txt", LOG)
        for bad in ("", "../x", "a'b", "a b"):
            result = self.run_tool("-o", os.path.join(self.folder, "out"), f"{bad}={log}")
            self.assertEqual(result.returncode, 2, bad)
        result = self.run_tool(f"a={log}", f"a={log}")
        self.assertIn("given twice", result.stderr)


if __name__ == "__main__":
    unittest.main()
