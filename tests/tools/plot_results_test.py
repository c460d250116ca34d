"""Tests of tools/plot-results: summary figures, malformed logs, drawing."""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tools_path import TOOLS, FolderTest  # noqa: E402
from stabbing_tools import plot_results as PLOT  # noqa: E402

TOOL = os.path.join(TOOLS, "plot-results")

# n = 10: three runs; n = 20: two runs, one without results.
LOG = (
    "10\t0\t20\t0.5\t0.2\t100\t50\t100\n"
    "10\t1\t20\t0.1\t0.4\t100\t25\t100\n"
    "10\t2\t20\t0.3\t0.3\t100\t100\t100\n"
    "20\t0\t40\t2\t1\t50\t0\t0\n"
    "20\t1\t40\t1e-05\t3\t50\t10\t30\n"
)


class PlotResultsTest(FolderTest):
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


# Three sizes over two decades, times of microseconds: 2 queries per run.
WIDE_LOG = "".join(f"{n}\t{i}\t{2 * n}\t{n * 1e-8}\t{n * 2e-9 * (i + 1)}\t2\t10\t{15 + i}\n"
                   for n in (1000, 10000, 100000) for i in range(3))
SIDECAR = {"structure": "stabbing forest", "length_law": "exponential",
           "clock": "nanoseconds",
           "settings": {"rangeMultiplicator": 2, "queryCount": 200, "iterations": 3}}


def figure_part(script, name):
    """The commands that set up and draw one figure (up to its PNG plot)."""
    end = script.index(f'set output "{name}.png"')
    start = script.rfind("unset output", 0, end)
    return script[max(start, 0):script.index("unset output", end)]


class FigureTextTest(FolderTest):
    """Titles, legends and axes, read from the gnuplot script the tool makes."""

    def script(self, *series, log_x=True, log_y=True):
        rows = [(label, sidecar, PLOT.summary_rows(runs)) for label, sidecar, runs in series]
        script, _drawn = PLOT.gnuplot_script(rows, log_x, log_y)
        return script

    def runs(self, text):
        return PLOT.parse_log(self.write("log.txt", text))

    def run_with_sidecar(self, sidecar):
        """The tool on WIDE_LOG with that sidecar text beside it."""
        log = self.write("forest.txt", WIDE_LOG)
        self.write("forest.txt.json", sidecar)
        result = subprocess.run([sys.executable, TOOL, "-o", os.path.join(self.folder, "out"),
                                 f"forest={log}"], text=True, capture_output=True, check=False)
        return log, result

    def test_titles_name_the_workload_of_a_sidecar(self):
        sidecar = PLOT.describe_series([("f", {"structure": "stabbing forest",
                                                "length_law": "exponential",
                                                "clock": "nanoseconds", "range": 2,
                                                "queries": 200}, [])])
        line, legend = sidecar
        self.assertEqual(line, "exponential lengths, range = 2·n, 200 queries per run, "
                               "nanosecond clock")
        self.assertEqual(legend, {"f": "f: stabbing forest"})
        script = self.script(("f", {"structure": "stabbing forest", "length_law": "exponential",
                                    "clock": "nanoseconds", "range": 2, "queries": 200},
                              self.runs(WIDE_LOG)))
        for name in ("preprocessing", "query-per-query", "inspections-per-result"):
            self.assertIn(f"\\n{line}\\n", figure_part(script, name))
        self.assertIn('title "f: stabbing forest" noenhanced', script)

    def test_without_sidecar_the_title_says_the_workload_is_unknown(self):
        script = self.script(("a", None, self.runs(WIDE_LOG)))
        self.assertIn("workload not recorded", figure_part(script, "query-per-query"))
        self.assertIn('title "a" noenhanced', script)

    def test_settings_that_differ_go_into_the_legend(self):
        uniform = {"structure": "stabbing forest", "length_law": "uniform",
                   "clock": "milliseconds", "range": 4, "queries": 50}
        exponential = dict(uniform, structure="window list", length_law="exponential")
        line, legend = PLOT.describe_series([("u", uniform, []), ("e", exponential, []),
                                             ("x", None, [])])
        self.assertEqual(line, "workloads differ, see the legend; no sidecar for x")
        self.assertEqual(legend["u"], "u: stabbing forest (uniform lengths, range = 4·n, "
                                      "50 queries per run, millisecond clock)")
        self.assertEqual(legend["x"], "x")
        line, legend = PLOT.describe_series([("u", uniform, []), ("e", exponential, [])])
        self.assertEqual(line, "range = 4·n, 50 queries per run, millisecond clock")
        self.assertEqual(legend["e"], "e: window list (exponential lengths)")

    def test_axes_fit_the_data_with_readable_ticks_and_units(self):
        script = self.script(("a", None, self.runs(WIDE_LOG)))
        # n from 10^3 to 10^5 on a log axis labelled 10^k, the range beyond
        # the data on both sides so that no point sits on the frame.
        low, high = (float(v) for v in
                     re.search(r"set xrange \[([^:]+):([^\]]+)\]", script).groups())
        self.assertTrue(500 < low < 1000 and 100000 < high < 200000, (low, high))
        self.assertIn("set format x '10^{%T}'", script)
        query = figure_part(script, "query-per-query")
        # Query times of 1 to 300 µs per query: drawn in µs, on a log axis.
        self.assertIn("µs per query (destroying the structure included)", query)
        self.assertIn("including destroying the structure", query)
        self.assertIn("set logscale y", query)
        # The data in µs: at n = 10^3 a median of 2 µs per query, 1 to 3.
        self.assertIn("\n1000 2 1 3\n", query)
        ylow, yhigh = (float(v) for v in
                       re.findall(r"set yrange \[([^:]+):([^\]]+)\]", query)[-1])
        self.assertTrue(ylow < 1 and yhigh > 300, (ylow, yhigh))
        preprocessing = figure_part(script, "preprocessing")
        self.assertIn("µs per build", preprocessing)
        inspections = figure_part(script, "inspections-per-result")
        self.assertIn("unset logscale y", inspections)
        self.assertIn("set yrange [0:", inspections)

    def test_nanosecond_times_and_zero_times(self):
        fast = WIDE_LOG.replace("\t2\t10\t", "\t2000000\t10\t")
        query = figure_part(self.script(("a", None, self.runs(fast))), "query-per-query")
        self.assertIn("ns per query", query)
        # Millisecond ticks log zeros: the time axis turns linear and
        # reaches below zero so that the zeros stay off the frame.
        zeros = "".join(f"{n}\t0\t{2 * n}\t0\t0\t50\t10\t12\n" for n in (10, 20))
        query = figure_part(self.script(("a", None, self.runs(zeros))), "query-per-query")
        self.assertIn("unset logscale y", query)
        ylow = float(re.findall(r"set yrange \[([^:]+):", query)[-1])
        self.assertLess(ylow, 0)

    @unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
    def test_svg_holds_the_title_and_legend_of_a_sidecar(self):
        _log, result = self.run_with_sidecar(json.dumps(SIDECAR))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.folder, "out", "query-per-query.svg"),
                  encoding="utf-8") as svg:
            text = svg.read()
        self.assertIn("exponential lengths, range = 2·n, 200 queries per run, "
                      "nanosecond clock", text)
        self.assertIn("forest: stabbing forest", text)

    def test_a_broken_sidecar_is_reported(self):
        log, result = self.run_with_sidecar("{not json")
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{log}.json: not a readable JSON sidecar", result.stderr)


if __name__ == "__main__":
    unittest.main()
