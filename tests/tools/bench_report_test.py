"""Tests of tools/bench-report: reading the suite's JSON into medians and
spreads, the ratios and speed-ups the report tables, the targets, the lists
of what was left out, a structure only the catalog knows, and one narrow
end-to-end run."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from tools_path import TOOLS  # noqa: E402
from stabbing_tools import REPORTS, bench_report, catalog, charts, suite_results  # noqa: E402
from stabbing_tools.text import against, target_lines  # noqa: E402

TOOL = os.path.join(TOOLS, "bench-report")
FIXTURE = os.path.join(HERE, "data", "suite_fixture.json")
CATALOG = os.path.join(HERE, "data", "catalog.json")


def fixture_results(name_filter=None, structures=None):
    with open(FIXTURE, encoding="utf-8") as source:
        return suite_results.load(json.load(source),
                                  structures or catalog.read_file(CATALOG), name_filter)


class ParsingTest(unittest.TestCase):
    def test_names_with_and_without_extra_tokens(self):
        cases = [
            ("build/exponential/forest/1000/min_time:1.000",
             ("build", ("exponential", "forest", 1000))),
            ("query/nested/ascending/compact-forest/100000",
             ("query", ("nested", "ascending", "compact-forest", 100000))),
            ("throughput/exponential/back-links/10000000/real_time/threads:8",
             ("throughput", ("exponential", "back-links", 10000000, 8))),
            ("query/uniform/random/window-1.5/1000/min_time:0.500",
             ("query", ("uniform", "random", "window-1.5", 1000))),
            ("query/uniform/random/forest", None),
            ("build/uniform/forest/many", None),
            ("BM_unrelated/3", None),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(suite_results.parse_name(name), expected)

    def test_repetitions_become_median_and_range(self):
        results = fixture_results()
        self.assertEqual(results.repetitions, 3)
        forest = results.query("exponential", "random", "forest", 1000)
        # Repetitions of 3, 1 and 2 µs; the suite's own median aggregate
        # (9 µs here, deliberately wrong) is not used when repetitions exist.
        self.assertAlmostEqual(forest["ns_per_query"].median, 2000)
        self.assertAlmostEqual(forest["ns_per_query"].low, 1000)
        self.assertAlmostEqual(forest["ns_per_query"].high, 3000)
        self.assertAlmostEqual(forest["ns_per_query"].spread, 1.0)
        self.assertAlmostEqual(forest["ns_per_result"].median, 20)
        build = results.builds[("exponential", "forest", 1000)]
        self.assertAlmostEqual(build["ns_per_n_plus_range"].median, 20)
        self.assertAlmostEqual(build["ns_per_n_plus_range"].spread, 0.2)
        # One repetition: no spread.
        self.assertIsNone(results.query("exponential", "random", "back-links", 1000)
                          ["ns_per_query"].spread)

    def test_aggregates_only_errors_and_unknown_names(self):
        results = fixture_results()
        # Present only as aggregates: the median is taken, the mean ignored.
        scan = results.query("exponential", "random", "brute-force", 10000)
        self.assertAlmostEqual(scan["ns_per_query"].median, 1500)
        self.assertIsNone(scan["ns_per_query"].spread)
        # A benchmark that failed gives no row.
        self.assertIsNone(results.query("exponential", "random", "window-2", 10000))
        self.assertEqual(results.workloads(), ["exponential", "nested"])
        # The headline first, then the catalog's order: its structures, its
        # baselines, the floor last.
        self.assertEqual(results.structures(), ["forest", "compact-forest", "index",
                                                "window-2", "back-links", "brute-force",
                                                "floor"])

    def test_a_filter_keeps_matching_names_only(self):
        results = fixture_results(re.compile("^query/nested/"))
        self.assertEqual(results.workloads(), ["nested"])
        self.assertEqual(results.builds, {})
        self.assertEqual(results.throughput, {})


class RatioTest(unittest.TestCase):
    def setUp(self):
        self.results = fixture_results()

    def test_ratios_to_the_best_baseline_and_the_floor(self):
        r = self.results
        key = ("exponential", "random", "forest", 1000)
        self.assertAlmostEqual(suite_results.ratio_to_best_baseline(r, key), 2.0)
        self.assertAlmostEqual(suite_results.ratio_to_floor(r, key), 20.0)
        # At 10^4 the scan is the fastest baseline.
        self.assertEqual(suite_results.best_baseline(r, "exponential", "random", 10000),
                         ("brute-force", 1500.0))
        key = ("exponential", "random", "forest", 10000)
        self.assertAlmostEqual(suite_results.ratio_to_best_baseline(r, key), 4.0)
        # The nested workload has no scan; back-links is the best.
        key = ("nested", "random", "forest", 1000)
        self.assertAlmostEqual(suite_results.ratio_to_best_baseline(r, key), 0.5)
        self.assertIsNone(suite_results.ratio_to_best_baseline(
            r, ("nested", "random", "window-2", 1000)))

    def test_the_headline_table(self):
        text = "\n".join(bench_report.headline_table(self.results))
        # The headline row of a workload is its largest n where every
        # headline structure and the floor were measured: 10^7 here, while
        # the nested workload has no compact-forest row at all.
        self.assertIn("|  | forest | compact-forest | index | best baseline | floor |", text)
        self.assertIn("| exponential, n = 10^7: ns per query (500 results) | 40,000 | "
                      "20,000 | 24,000 | 10,000 (back-links) | 2,000 |", text)
        self.assertNotIn("| nested, n =", text)
        # Each structure's cell names its own sizes when they differ from
        # the row's.
        self.assertIn("| exponential, construction: ns per (n + range), n = 10^3 → 10^6 | "
                      "20 → 40 | 25 → 35 (n = 10^4 → 10^7) | 12 → 7 (n = 10^4 → 10^6) "
                      "|  |  |", text)
        self.assertIn("| exponential, n = 10^6: bytes held per interval | 80 | 28 | 24 | "
                      "8 (back-links) | – |", text)

    def test_throughput_speedups_over_one_thread(self):
        table = suite_results.speedups(self.results)
        rows = table[("exponential", "back-links", 1000000)]
        self.assertEqual([t for t, _f, _s in rows], [1, 2, 4, 8])
        self.assertAlmostEqual(rows[0][1].median, 1.1e6)
        self.assertAlmostEqual(rows[1][2], 2.0)
        self.assertAlmostEqual(rows[2][2], 3.0)
        # Without a one-thread row there is no speed-up to state.
        self.assertEqual(table[("exponential", "compact-forest", 10000000)][0][2], None)
        text = "\n".join(bench_report.throughput_table(self.results))
        self.assertIn("| exponential | back-links | 1,000,000 | 2 | 2,200,000 (18%) | 2 |", text)
        # The catalog's reasons, the structures with one reason together.
        self.assertIn("- forest: its queries share one work stack kept in the structure",
                      text)
        self.assertIn("- window-1.5, window-2, window-4, window-16: its queries mark the "
                      "reported intervals in the records", text)


def set_median(table, key, metric, value):
    table[key][metric] = suite_results.Figure([value])


def find_target(results, *fragments):
    """The one target whose text and place hold every fragment."""
    found = [t for t in bench_report.targets(results)
             if all(f in f"{t.what} | {t.where}" for f in fragments)]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} targets hold {fragments}")
    return found[0]


COMPACT, INDEX = "compact-forest", "index"
E6, E7 = 1000000, 10000000
BY_LINKS = "`compact-forest` per query ÷ `back-links`'s"
COMPACT_BUILD = "`compact-forest` construction per (n + range) ÷ at 10^6"
INTERFACE = "(the interface)"
# (what the target holds, table, key, metric, a value meeting the target,
# one missing it); the meeting value sits on the bound where it can.
TARGETS = [
    (("`forest` per query ÷ `compact-forest`'s", "random order, n = 10^6"), "queries",
     ("exponential", "random", COMPACT, E6), "ns_per_query", 12000, 12001),
    ((BY_LINKS, "random order, n = 10^5"), "queries",
     ("exponential", "random", COMPACT, 100000), "ns_per_query", 3200, 3201),
    ((BY_LINKS, "random order, n = 10^6"), "queries",
     ("exponential", "random", COMPACT, E6), "ns_per_query", 12800, 12801),
    ((BY_LINKS, "random order, n = 10^7"), "queries",
     ("exponential", "random", COMPACT, E7), "ns_per_query", 16000, 20000),
    ((BY_LINKS, "ascending order, n = 10^5"), "queries",
     ("exponential", "ascending", COMPACT, 100000), "ns_per_query", 1280, 1281),
    ((BY_LINKS, "ascending order, n = 10^6"), "queries",
     ("exponential", "ascending", COMPACT, E6), "ns_per_query", 2400, 2401),
    ((BY_LINKS, "ascending order, n = 10^7"), "queries",
     ("exponential", "ascending", COMPACT, E7), "ns_per_query", 3200, 4000),
    (("`compact-forest` construction, ns per",), "builds",
     ("exponential", COMPACT, E6), "ns_per_n_plus_range", 20, 20.5),
    ((COMPACT_BUILD, "n = 10^4"), "builds",
     ("exponential", COMPACT, 10000), "ns_per_n_plus_range", 30, 30.5),
    ((COMPACT_BUILD, "n = 10^5"), "builds",
     ("exponential", COMPACT, 100000), "ns_per_n_plus_range", 30, 30.5),
    ((COMPACT_BUILD, "n = 10^7"), "builds",
     ("exponential", COMPACT, E7), "ns_per_n_plus_range", 30, 35),
    (("`compact-forest` bytes held",), "builds",
     ("exponential", COMPACT, E6), "bytes", 32e6, 32.5e6),
    (("`compact-forest` queries per second",), "throughput",
     ("exponential", COMPACT, E6, 8), "queries_per_second", 5e6, 4.9e6),
    (("`index` per query ÷ `compact-forest`'s |", "random order, n = 10^6"), "queries",
     ("exponential", "random", INDEX, E6), "ns_per_query", 11000, 11001),
    (("`index` per query ÷ `compact-forest`'s |", "random order, n = 10^7"), "queries",
     ("exponential", "random", INDEX, E7), "ns_per_query", 22000, 22001),
    (("`index` construction",), "builds",
     ("exponential", INDEX, E6), "ns_per_n_plus_range", 7.5, 7.51),
    ((INTERFACE, "random order, n = 10^6"), "queries",
     ("exponential", "random", INDEX, E6), "ns_per_query", 12000, 12001),
    ((INTERFACE, "ascending order, n = 10^6"), "queries",
     ("exponential", "ascending", INDEX, E6), "ns_per_query", 2400, 2401),
]


class TargetTest(unittest.TestCase):
    def test_every_target_is_met_or_missed_by_its_figure(self):
        for fragments, table, key, metric, meets, misses in TARGETS:
            for value, met in ((meets, True), (misses, False)):
                with self.subTest(target=fragments, value=value):
                    results = fixture_results()
                    # Exactly 15 ns (the fixture's reads 15.000000000000002),
                    # so that the bound of the relative targets is reached.
                    set_median(results.builds, ("exponential", COMPACT, E6),
                               "ns_per_n_plus_range", 15)
                    set_median(getattr(results, table), key, metric, value)
                    target = find_target(results, *fragments)
                    self.assertEqual(target.met, met)
                    # A figure just past the bound is not printed as the bound.
                    if not met:
                        self.assertNotEqual(float(against(target.value, target.bound)),
                                            target.bound)
                    # The count follows the verdicts.
                    found = bench_report.targets(results)
                    self.assertIn(f"{sum(t.met for t in found)} of 21 targets met.",
                                  target_lines(found))

    def test_each_row_states_target_place_figure_and_bound(self):
        text = "\n".join(target_lines(bench_report.targets(fixture_results())))
        self.assertIn("15 of 21 targets met.", text)
        for row in [
                "| `forest` per query ÷ `compact-forest`'s | exponential, random order, "
                "n = 10^6 | 3.00 | ≥ 2.5 | met |",
                f"| {COMPACT_BUILD} | exponential, n = 10^7 | 2.33 | ≤ 2 | **missed** |",
                "| `compact-forest` bytes held per interval | exponential, n = 10^6 | 28.00 | "
                "≤ 32 | met |",
                "| `compact-forest` queries per second, 8 threads ÷ one | exponential, "
                "n = 10^6 | 6.00 | ≥ 5 | met |",
                "| `index` per query ÷ `compact-forest`'s | exponential, random order, "
                "n = 10^7 | 1.20 | ≤ 1.1 | **missed** |",
                "| `index` construction ÷ `compact-forest`'s | exponential, n = 10^6 | 0.47 | "
                "≤ 0.5 | met |",
                "| `index` per query ÷ `compact-forest`'s (the interface) | exponential, "
                "ascending order, n = 10^6 | 1.10 | ≤ 1.2 | met |"]:
            self.assertIn(row, text)

    def test_general_targets_hold_the_forest_only(self):
        results = fixture_results()
        faster = find_target(results, "`forest` per query ÷ the best baseline's")
        self.assertEqual((faster.value, faster.met), (4.0, False))
        self.assertIn("exponential, random order, n = 10^7; not below 1 in 4 of 5 rows",
                      faster.where)
        floor = find_target(results, "`forest` per reported interval ÷ the floor's", "random")
        self.assertEqual((round(floor.value, 6), floor.met), (30, False))
        growth = find_target(results, "`forest` construction", "exponential")
        self.assertEqual((round(growth.value, 6), growth.met), (1.6, True))
        text = "\n".join(target_lines(bench_report.targets(results)))
        self.assertNotIn("`compact-forest` per query ÷ the best baseline's", text)
        self.assertNotIn("`compact-forest` per reported interval ÷ the floor's", text)

    def test_targets_without_their_rows_are_not_counted(self):
        # Without the 10^6 build there is no figure to compare the others
        # with; without a one-thread row, no speed-up.
        results = fixture_results()
        del results.builds[("exponential", COMPACT, E6)]
        del results.throughput[("exponential", COMPACT, E6, 1)]
        found = bench_report.targets(results)
        text = "\n".join(t.what for t in found)
        self.assertNotIn("`compact-forest` construction", text)
        self.assertNotIn("`compact-forest` bytes", text)
        self.assertNotIn("`compact-forest` queries per second", text)
        self.assertNotIn("`index` construction", text)
        self.assertEqual((sum(t.met for t in found), len(found)), (9, 14))
        queries_only = bench_report.targets(fixture_results(re.compile("^query/nested/")))
        self.assertEqual([t.met for t in queries_only], [True])
        self.assertIn("No figure of this run bears on a target.", target_lines([]))


class ComposeTest(unittest.TestCase):
    def compose(self, folder, results=None):
        return bench_report.compose(results or fixture_results(), None, [], "suite.json",
                                    bench=folder)

    def test_hand_written_findings_and_layout_notes_are_included_when_present(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        text = self.compose(folder)
        self.assertNotIn("What the layout changes", text)
        with open(os.path.join(folder, "layout.md"), "w", encoding="utf-8") as out:
            out.write("# Layout\n\nRecords shrink to 16 bytes.\n\n- a point\n")
        with open(os.path.join(folder, "findings.md"), "w", encoding="utf-8") as out:
            out.write("## Findings\n\nWritten by hand.\n")
        text = self.compose(folder)
        self.assertIn("\n## Findings\n\nWritten by hand.\n\n"
                      "## What the layout changes and what it does not\n\n"
                      "Records shrink to 16 bytes.\n\n- a point\n\n## Figures\n", text)
        self.assertNotIn("# Layout", text)
        # The tables and targets come before the hand-written parts.
        self.assertLess(text.index("## Targets"), text.index("## Findings"))


class NewStructureTest(unittest.TestCase):
    """A structure only the catalog knows, and a name not even the catalog
    knows, go through every table and figure."""

    def setUp(self):
        with open(CATALOG, encoding="utf-8") as source:
            entries = json.load(source)
        entries.append(dict(entries[-1], name="pinned-forest", title="pinned forest",
                            serial_because="its queries pin a cursor in the structure"))
        with open(FIXTURE, encoding="utf-8") as source:
            report = json.load(source)
        for name, inspections in (("pinned-forest", 300), ("mystery", 50)):
            report["benchmarks"] += [
                {"name": f"query/exponential/random/{name}/1000", "run_type": "iteration",
                 "reported_per_query": 100, "inspections_per_query": inspections,
                 "time_per_query": 3e-06, "time_per_result": 3e-08,
                 "query_points": 10000},
                {"name": f"build/exponential/{name}/1000", "run_type": "iteration",
                 "time_per_n_plus_range": 3e-08, "bytes": 2000000}]
        self.results = suite_results.load(report, catalog.parse(json.dumps(entries)))

    def test_it_takes_its_place_in_every_part_of_the_report(self):
        self.assertEqual(self.results.structures(),
                         ["forest", "compact-forest", "index", "window-2", "pinned-forest",
                          "mystery", "back-links", "brute-force", "floor"])
        text = bench_report.compose(self.results, None, [], "suite.json",
                                    bench=tempfile.gettempdir())
        self.assertIn("| `pinned-forest` | pinned forest |", text)
        self.assertIn("| 1,000 | pinned-forest | 100 | 300 | 3 | 3,000 | 30 |", text)
        # The catalog does not say that it counts inspections: none are shown.
        self.assertIn("| 1,000 | mystery | 100 | – | – | 3,000 | 30 |", text)
        self.assertIn("| pinned-forest | 30 ns, 1.91 MiB |", text)
        self.assertIn("- pinned-forest: its queries pin a cursor in the structure", text)
        self.assertIn("- mystery, floor: not part of the suite's throughput benchmark",
                      text)

    def test_figures_draw_it_in_a_style_of_its_own(self):
        script = bench_report.query_figure(self.results, "exponential", "e.png")
        styles = {}
        for name in ("forest", "pinned-forest", "mystery"):
            styles[name] = charts.style(name)
            self.assertIn(f'{styles[name]} title "{name}"', script)
            self.assertRegex(styles[name], r"linecolor rgb '#[0-9a-f]{6}' pointtype \d+")
        self.assertEqual(styles["forest"], charts.STYLE["forest"])
        self.assertNotIn(styles["pinned-forest"], charts.STYLE.values())
        # The same name looks the same in every figure.
        self.assertEqual(charts.style("mystery"), styles["mystery"])

    def test_the_throughput_figure_has_a_line_per_structure_and_n(self):
        script = bench_report.throughput_figure(self.results, "t.png")
        self.assertIn('title "back-links, n = 1,000,000" noenhanced', script)
        self.assertIn("title \"ideal (T×)\"", script)
        # Ticks at the thread counts measured.
        self.assertIn("set xtics ('1' 1, '2' 2, '4' 4, '8' 8)", script)


class LeftOutTest(unittest.TestCase):
    def test_suite_lines_are_captured(self):
        stderr = ("left out: exponential/brute-force/10000000: takes minutes\n"
                  "some other line\nleft out: uniform/window-16/1000: no reason\n")
        self.assertEqual(bench_report.parse_left_out(stderr),
                         ["exponential/brute-force/10000000: takes minutes",
                          "uniform/window-16/1000: no reason"])

    def test_every_report_lists_what_is_left_out_with_the_reason(self):
        results = fixture_results()
        lines = bench_report.left_out_lines(results, ["exponential/x/1: why"])
        text = "\n".join(lines)
        self.assertIn("- exponential/x/1: why", text)
        self.assertIn("throughput table: forest: its queries share one work stack", text)
        # Every window list the catalog has, although the run measured one.
        self.assertIn("throughput table: window-1.5, window-2, window-4, window-16: its "
                      "queries mark the reported intervals in the records", text)
        # Measured elsewhere, without throughput rows: the catalog lets threads
        # share the index, and says brute force scans; the floor it lacks.
        self.assertIn("throughput table: index: not measured in this run", text)
        self.assertIn("throughput table: brute-force: its queries scan every interval; "
                      "the suite measures no scan's throughput", text)
        self.assertIn("throughput table: floor: not part of the suite's throughput "
                      "benchmark", text)
        self.assertNotIn("back-links", text)
        self.assertNotIn("compact-forest", text)
        # Without throughput rows and without the suite's list, the reasons
        # for the shared-state structures are still given.
        bare = fixture_results(re.compile("^query/nested/"))
        text = "\n".join(bench_report.left_out_lines(bare, None))
        self.assertIn("not recorded", text)
        self.assertIn("throughput table: forest: its queries share", text)
        self.assertIn("throughput table: window-1.5, window-2, window-4, window-16: its "
                      "queries mark", text)


class LoadTest(unittest.TestCase):
    def test_busy_rule(self):
        quiet = {"cores": 4, "load_before": [2.0, 1, 1], "others_busy_cores": 2.0}
        self.assertEqual(bench_report.busy_warnings(quiet), [])
        before = dict(quiet, load_before=[2.5, 1, 1])
        self.assertIn("before the run was 2.50", bench_report.busy_warnings(before)[0])
        during = dict(quiet, others_busy_cores=2.1)
        self.assertIn("2.1 cores busy", bench_report.busy_warnings(during)[0])
        self.assertEqual(bench_report.busy_warnings(None), [])


def digest(path):
    with open(path, "rb") as source:
        return hashlib.sha256(source.read()).hexdigest()


class EndToEndTest(unittest.TestCase):
    def run_tool(self, *arguments):
        return subprocess.run([sys.executable, TOOL, *arguments], text=True,
                              capture_output=True, check=False, timeout=600)

    def test_update_docs_refuses_a_filter(self):
        result = self.run_tool("--update-docs", "--filter", "query/", "--suite", "/none")
        self.assertEqual(result.returncode, 2)
        self.assertIn("unfiltered", result.stderr)
        result = self.run_tool("--repetitions", "0")
        self.assertEqual(result.returncode, 2)

    def test_without_the_structure_list_no_report_is_written(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        result = self.run_tool("--from-json", FIXTURE, "-o", folder, "--catalog",
                               os.path.join(folder, "none.json"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("the structures are not known", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(folder, "performance.md")))

    @unittest.skipUnless(os.environ.get("STABBING_SUITE"), "STABBING_SUITE is not set")
    def test_a_narrow_run_writes_the_output_folder_only(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        watched = [os.path.join(REPORTS, "performance.md")]
        before = [digest(p) for p in watched]
        # The structure list of the built stabbing-compare where CTest names
        # it, else the fixture.
        result = self.run_tool("--suite", os.environ["STABBING_SUITE"], "--repetitions", "1",
                               "--catalog", os.environ.get("STABBING_COMPARE", CATALOG),
                               "--filter",
                               "^query/exponential/random/(back-links|floor|index)/1000/",
                               "-o", folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([digest(p) for p in watched], before)
        with open(os.path.join(folder, "performance.md"), encoding="utf-8") as source:
            report = source.read()
        self.assertIn("| 1,000 | back-links | ", report)
        self.assertIn("| 1,000 | index | ", report)
        self.assertIn("| 1,000 | floor | ", report)
        self.assertIn("Partial run", report)
        self.assertIn("Load average (1, 5, 15 minutes)", report)
        self.assertIn("## Left out", report)
        self.assertIn("![Query time per reported interval, exponential]"
                      "(performance-exponential.png)", report)
        with open(os.path.join(folder, "suite-run.json"), encoding="utf-8") as source:
            record = json.load(source)
        self.assertEqual(len(record["load_before"]), 3)
        # Whatever the suite said it left out is listed in the report.
        for item in record["left_out"]:
            self.assertIn(f"- {item}\n", report)
        self.assertIn("throughput table: forest: its queries share one work stack", report)


if __name__ == "__main__":
    unittest.main()
