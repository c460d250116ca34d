"""Tests of tools/bench-report: reading the suite's JSON into medians and
spreads, the ratios and speed-ups the report states, the targets, the lists
of what was left out, a structure only the catalog knows, the README block,
and one narrow end-to-end run."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

# Importing the tools must leave no bytecode folders in the source tree.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "bench-report")
FIXTURE = os.path.join(HERE, "data", "suite_fixture.json")
CATALOG = os.path.join(HERE, "data", "catalog.json")
sys.path.insert(0, os.path.join(ROOT, "tools", "lib"))
sys.path.insert(0, HERE)

import catalog  # noqa: E402
import performance_report  # noqa: E402
import report_figures  # noqa: E402
import suite_results  # noqa: E402
from tool_loader import load_tool  # noqa: E402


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

    def test_ranges_over_every_row_of_a_structure(self):
        r = self.results
        self.assertEqual(suite_results.ratio_range(r, "forest",
                                                   suite_results.ratio_to_best_baseline),
                         (0.5, 4.0, 5, 1))
        low, high, count, _ = suite_results.ratio_range(r, "forest",
                                                        suite_results.ratio_to_floor)
        self.assertEqual((round(low, 6), round(high, 6), count), (10, 30, 5))
        self.assertEqual(suite_results.inspection_range(r, ["forest"]), (1.0, 1.6))
        self.assertEqual(suite_results.inspection_range(r, ["window-2"]), (4.0, 4.0))
        # The index reports no inspections (0 in its rows): no range at all.
        self.assertIsNone(suite_results.inspection_range(r, ["index"]))

    def test_the_summary_states_the_computed_ranges(self):
        text = "\n".join(performance_report.summary_lines(self.results))
        self.assertIn("`forest`, over every workload, query order and n measured: its time "
                      "per query is 0.5 to 4 times the best baseline's at the same point "
                      "(faster than every baseline in 1 of 5 rows); its time per reported "
                      "interval is 10 to 30 times the floor's", text)
        self.assertIn("`compact-forest`, over every workload", text)
        # Equal ends: one number, not "1.5 to 1.5".
        self.assertIn("it counts 1.5 inspections per reported interval", text)
        self.assertIn("- The Chazelle window list (`window-2`) counts 4 inspections per "
                      "reported interval", text)
        # The index is featured, without inspections: it counts none.
        self.assertIn("- `index`, over every workload, query order and n measured: its "
                      "time per query is 1.3 to 2.4 times the best baseline's at the same "
                      "point (faster than every baseline in 0 of 3 rows); its time per "
                      "reported interval is 10 to 12 times the floor's.", text)
        # The headline row of a workload is its largest n where every
        # headline structure and the floor were measured: 10^7 here, while
        # the nested workload has no compact-forest row at all.
        self.assertIn("| | forest | compact-forest | index | best baseline | floor |", text)
        self.assertIn("| exponential, n = 10^7: ns per query (500 results) | 40,000 | "
                      "20,000 | 24,000 | 10,000 (back-links) | 2,000 |", text)
        self.assertNotIn("| nested, n =", text)
        # Each structure's cell names its own sizes when they differ from
        # the row's.
        self.assertIn("| exponential, construction: ns per (n + range), n = 10^3 → 10^6 | "
                      "20 → 40 | 25 → 35 (n = 10^4 → 10^7) | 12 → 7 (n = 10^4 → 10^6) "
                      "| | |", text)
        self.assertIn("| exponential, n = 10^6: bytes held per interval | 80 | 28 | 24 | "
                      "8 (back-links) | – |", text)
        self.assertIn("- `compact-forest` per query against `forest`, exponential lengths, "
                      "random order: faster 3× at n = 10^6 (10,000 vs 30,000 ns), 2× at "
                      "n = 10^7 (20,000 vs 40,000 ns).", text)
        self.assertIn("- Targets: 15 of 21 targets met", text)
        # The README block carries the same summary.
        block = performance_report.readme_block(self.results, "a machine")
        self.assertIn("bytes held per interval", block)
        self.assertIn("faster 3× at n = 10^6", block)

    def test_throughput_speedups_over_one_thread(self):
        table = suite_results.speedups(self.results)
        rows = table[("exponential", "back-links", 1000000)]
        self.assertEqual([t for t, _f, _s in rows], [1, 2, 4, 8])
        self.assertAlmostEqual(rows[0][1].median, 1.1e6)
        self.assertAlmostEqual(rows[1][2], 2.0)
        self.assertAlmostEqual(rows[2][2], 3.0)
        # Without a one-thread row there is no speed-up to state.
        self.assertEqual(table[("exponential", "compact-forest", 10000000)][0][2], None)
        text = "\n".join(performance_report.throughput_table(self.results))
        self.assertIn("| exponential | back-links | 1,000,000 | 2 | 2,200,000 (18%) | 2 |", text)
        # The catalog's reasons, the structures with one reason together.
        self.assertIn("- forest: its queries share one work stack kept in the structure",
                      text)
        self.assertIn("- window-1.5, window-2, window-4, window-16: its queries mark the "
                      "reported intervals in the records", text)


def set_median(table, key, metric, value):
    table[key][metric] = suite_results.Figure([value])


def target_line(results, *fragments):
    """The one line of the Targets section holding every fragment."""
    found = [line for line in performance_report.target_lines(results)
             if all(f in line for f in fragments)]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} target lines hold {fragments}")
    return found[0]


COMPACT, INDEX = "compact-forest", "index"
E6, E7 = 1000000, 10000000
# (what the line holds, table, key, metric, a value meeting the target, one
# missing it); the meeting value sits on the bound where it can. Each line
# is found by its start and the fragments.
COMPACT_TARGETS = [
    (("random order, n = 10^6", "`forest`"), "queries",
     ("exponential", "random", COMPACT, E6), "ns_per_query", 12000, 12001),
    (("random order, n = 10^5", "`back-links`"), "queries",
     ("exponential", "random", COMPACT, 100000), "ns_per_query", 3200, 3201),
    (("random order, n = 10^6", "`back-links`"), "queries",
     ("exponential", "random", COMPACT, E6), "ns_per_query", 12800, 12801),
    (("random order, n = 10^7", "`back-links`"), "queries",
     ("exponential", "random", COMPACT, E7), "ns_per_query", 16000, 20000),
    (("ascending order, n = 10^5", "`back-links`"), "queries",
     ("exponential", "ascending", COMPACT, 100000), "ns_per_query", 1280, 1281),
    (("ascending order, n = 10^6", "`back-links`"), "queries",
     ("exponential", "ascending", COMPACT, E6), "ns_per_query", 2400, 2401),
    (("ascending order, n = 10^7", "`back-links`"), "queries",
     ("exponential", "ascending", COMPACT, E7), "ns_per_query", 3200, 4000),
    (("construction, exponential, n = 10^6",), "builds",
     ("exponential", COMPACT, E6), "ns_per_n_plus_range", 20, 20.5),
    (("construction, exponential, n = 10^4", "the 10^6 figure"), "builds",
     ("exponential", COMPACT, 10000), "ns_per_n_plus_range", 30, 30.5),
    (("construction, exponential, n = 10^5", "the 10^6 figure"), "builds",
     ("exponential", COMPACT, 100000), "ns_per_n_plus_range", 30, 30.5),
    (("construction, exponential, n = 10^7", "the 10^6 figure"), "builds",
     ("exponential", COMPACT, E7), "ns_per_n_plus_range", 30, 35),
    (("memory, exponential, n = 10^6",), "builds",
     ("exponential", COMPACT, E6), "bytes", 32e6, 32.5e6),
    (("throughput, exponential, n = 10^6",), "throughput",
     ("exponential", COMPACT, E6, 8), "queries_per_second", 5e6, 4.9e6),
]
TARGETS = [((f"- `{COMPACT}`",) + fragments, *rest) for fragments, *rest in COMPACT_TARGETS]
TARGETS += [
    (("- `index`, exponential", "random order, n = 10^6"), "queries",
     ("exponential", "random", INDEX, E6), "ns_per_query", 11000, 11001),
    (("- `index`, exponential", "random order, n = 10^7"), "queries",
     ("exponential", "random", INDEX, E7), "ns_per_query", 22000, 22001),
    (("- `index` construction, exponential, n = 10^6",), "builds",
     ("exponential", INDEX, E6), "ns_per_n_plus_range", 7.5, 7.51),
    (("- The API's queries", "random order, n = 10^6"), "queries",
     ("exponential", "random", INDEX, E6), "ns_per_query", 12000, 12001),
    (("- The API's queries", "ascending order, n = 10^6"), "queries",
     ("exponential", "ascending", INDEX, E6), "ns_per_query", 2400, 2401),
]


class TargetTest(unittest.TestCase):
    def test_every_target_is_met_or_missed_by_its_figure(self):
        for fragments, table, key, metric, meets, misses in TARGETS:
            for value, verdict in ((meets, "**met**"), (misses, "**missed**")):
                with self.subTest(line=fragments, value=value):
                    results = fixture_results()
                    # Exactly 15 ns (the fixture's reads 15.000000000000002),
                    # so that the bound of the relative lines is reached.
                    set_median(results.builds, ("exponential", COMPACT, E6),
                               "ns_per_n_plus_range", 15)
                    set_median(getattr(results, table), key, metric, value)
                    line = target_line(results, *fragments)
                    self.assertIn(verdict, line)
                    # A value just past the bound is not printed as the bound.
                    shown = re.search(r"([\d.]+)× (?:faster |the 10\^6 figure )?"
                                      r"\(target [≤≥] ([\d.]+)", line)
                    if verdict == "**missed**" and shown:
                        self.assertNotEqual(float(shown[1]), float(shown[2]), line)
                    # The count follows the verdicts.
                    lines = performance_report.target_lines(results)
                    met = sum(1 for line in lines if "**met**" in line)
                    self.assertEqual(lines[2], f"{met} of 21 targets met.")

    def test_the_lines_state_figure_target_and_comparison(self):
        results = fixture_results()
        lines = performance_report.target_lines(results)
        self.assertEqual(lines[2], "15 of 21 targets met.")
        self.assertEqual(
            target_line(results, "random order, n = 10^6", "`forest`"),
            "- `compact-forest`, exponential, random order, n = 10^6: 10,000 ns per query, "
            "`forest` 30,000 ns: 3.00× faster (target ≥ 2.5×, **met**).")
        self.assertEqual(
            target_line(results, "construction, exponential, n = 10^7"),
            "- `compact-forest` construction, exponential, n = 10^7: 35 ns per (n + range), "
            "2.33× the 10^6 figure (target ≤ 2×, **missed**).")
        self.assertEqual(
            target_line(results, "memory"),
            "- `compact-forest` memory, exponential, n = 10^6: 28 bytes held per interval "
            "(target ≤ 32, **met**).")
        self.assertEqual(
            target_line(results, "throughput"),
            "- `compact-forest` throughput, exponential, n = 10^6: 6,000,000 queries per "
            "second on 8 threads, 1,000,000 on one: 6.00× (target ≥ 5×, **met**); "
            "`back-links`: 6,600,000 on 8 threads, 6.00× its one thread.")
        self.assertEqual(
            target_line(results, "- `index`, exponential", "n = 10^7"),
            "- `index`, exponential, random order, n = 10^7: 24,000 ns per query, "
            "`compact-forest` 20,000 ns: 1.20× (target ≤ 1.1×, **missed**).")
        self.assertEqual(
            target_line(results, "- `index` construction"),
            "- `index` construction, exponential, n = 10^6: 7 ns per (n + range), "
            "`compact-forest` 15 ns: 0.47× (target ≤ 0.5×, **met**).")
        self.assertEqual(
            target_line(results, "- The API's queries", "ascending"),
            "- The API's queries (`index`), exponential, ascending order, n = 10^6: "
            "2,200 ns per query, `compact-forest` 2,000 ns: 1.10× (target ≤ 1.2×, "
            "**met**).")

    def test_general_targets_hold_the_forest_only(self):
        text = "\n".join(performance_report.target_lines(fixture_results()))
        self.assertIn("- `forest` faster per query than every baseline: **missed** in 4 "
                      "cases:", text)
        self.assertIn("- `forest`, exponential, n = 10^6, random order: 60 ns per reported "
                      "interval, 30× the floor (target ≤ 5×, **missed**).", text)
        self.assertIn("- `forest` construction, exponential: 40 ns per (n + range) at 10^6, "
                      "25 ns at 10^4: 1.60× (target ≤ 2×, **met**).", text)
        self.assertNotIn("`compact-forest` faster per query than every baseline", text)
        self.assertNotIn("the floor (target", text.split("`compact-forest`", 1)[1])
        self.assertNotIn("`compact-forest` construction, exponential: ", text)

    def test_targets_without_their_rows_are_not_counted(self):
        # Without the 10^6 build there is no figure to compare the others
        # with; without a one-thread row, no speed-up.
        results = fixture_results()
        del results.builds[("exponential", COMPACT, E6)]
        del results.throughput[("exponential", COMPACT, E6, 1)]
        text = "\n".join(performance_report.target_lines(results))
        self.assertNotIn("`compact-forest` construction", text)
        self.assertNotIn("`compact-forest` memory", text)
        self.assertNotIn("`compact-forest` throughput", text)
        self.assertNotIn("`index` construction", text)
        self.assertIn("9 of 14 targets met.", text)
        queries_only = fixture_results(re.compile("^query/nested/"))
        text = "\n".join(performance_report.target_lines(queries_only))
        self.assertIn("1 of 1 targets met.", text)


class ComposeTest(unittest.TestCase):
    def compose(self, folder):
        tool = load_tool("bench-report")
        return tool.compose(fixture_results(), None, [], "suite.json", bench=folder)

    def test_layout_notes_become_their_own_section_when_present(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        text = self.compose(folder)
        self.assertNotIn("What the layout changes", text)
        with open(os.path.join(folder, "layout.md"), "w", encoding="utf-8") as out:
            out.write("# Layout\n\nRecords shrink to 16 bytes.\n\n- a point\n")
        text = self.compose(folder)
        self.assertIn("\n## What the layout changes and what it does not\n\n"
                      "Records shrink to 16 bytes.\n\n- a point\n\n## Figures\n", text)
        self.assertNotIn("# Layout", text)

    def test_the_dropped_baseline_is_explained_not_described(self):
        text = self.compose(tempfile.gettempdir())
        self.assertNotIn("implicit-tree", text)
        self.assertIn("iitii", text)
        self.assertIn("`build/release/stabbing-compare` (see docs/real-data.md)", text)


class NewStructureTest(unittest.TestCase):
    """A structure only the catalog knows, and a name not even the catalog
    knows, go through every table, sentence and figure."""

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
        tool = load_tool("bench-report")
        text = tool.compose(self.results, None, [], "suite.json", bench=tempfile.gettempdir())
        self.assertIn("`window-16`: Chazelle window list; `pinned-forest`: pinned forest.",
                      text)
        self.assertIn("| 1,000 | pinned-forest | 100 | 300 | 3 | 3,000 | 30 |", text)
        # The catalog does not say that it counts inspections: none are shown.
        self.assertIn("| 1,000 | mystery | 100 | – | – | 3,000 | 30 |", text)
        self.assertIn("| pinned-forest | 30 ns, 1.91 MiB |", text)
        self.assertIn("- The pinned forest (`pinned-forest`) counts 3 inspections per "
                      "reported interval", text)
        self.assertIn("- pinned-forest: its queries pin a cursor in the structure", text)
        self.assertIn("- mystery, floor: not part of the suite's throughput benchmark",
                      text)

    def test_figures_draw_it_in_a_style_of_its_own(self):
        script = report_figures.query_figure_script(self.results, "exponential", "e.png")
        styles = {}
        for name in ("forest", "pinned-forest", "mystery"):
            styles[name] = report_figures.style(name)
            self.assertIn(f"{styles[name]} title \"{name}\"", script)
            self.assertRegex(styles[name], r"linecolor rgb '#[0-9a-f]{6}' pointtype \d+")
        self.assertEqual(styles["forest"], report_figures.STYLE["forest"])
        self.assertNotIn(styles["pinned-forest"], report_figures.STYLE.values())
        # The same name looks the same in every figure.
        self.assertEqual(report_figures.style("mystery"), styles["mystery"])


class LeftOutTest(unittest.TestCase):
    def test_suite_lines_are_captured(self):
        tool = load_tool("bench-report")
        stderr = ("left out: exponential/brute-force/10000000: takes minutes\n"
                  "some other line\nleft out: uniform/window-16/1000: no reason\n")
        self.assertEqual(tool.parse_left_out(stderr),
                         ["exponential/brute-force/10000000: takes minutes",
                          "uniform/window-16/1000: no reason"])

    def test_every_report_lists_what_is_left_out_with_the_reason(self):
        results = fixture_results()
        lines = performance_report.left_out_lines(results, ["exponential/x/1: why"])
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
        text = "\n".join(performance_report.left_out_lines(bare, None))
        self.assertIn("not recorded", text)
        self.assertIn("throughput table: forest: its queries share", text)
        self.assertIn("throughput table: window-1.5, window-2, window-4, window-16: its "
                      "queries mark", text)


class ReadmeBlockTest(unittest.TestCase):
    def test_the_block_replaces_only_what_lies_between_the_markers(self):
        begin, end = performance_report.README_BEGIN, performance_report.README_END
        text = f"before\n{begin}\nold 1.3 to 3.3\n{end}\nafter\n"
        block = f"{begin}\nnew\n{end}\n"
        self.assertEqual(performance_report.replace_block(text, block),
                         f"before\n{begin}\nnew\n{end}\nafter\n")
        with self.assertRaises(ValueError):
            performance_report.replace_block("no markers\n", block)
        with self.assertRaises(ValueError):
            performance_report.replace_block(f"{end}\n{begin}\n", block)


class LoadTest(unittest.TestCase):
    def test_busy_rule(self):
        tool = load_tool("bench-report")
        quiet = {"cores": 4, "load_before": [2.0, 1, 1], "others_busy_cores": 2.0}
        self.assertEqual(tool.busy_warnings(quiet), [])
        before = dict(quiet, load_before=[2.5, 1, 1])
        self.assertIn("before the run was 2.50", tool.busy_warnings(before)[0])
        during = dict(quiet, others_busy_cores=2.1)
        self.assertIn("2.1 cores busy", tool.busy_warnings(during)[0])
        self.assertEqual(tool.busy_warnings(None), [])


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
        watched = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "docs", "performance.md")]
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
        with open(os.path.join(folder, "suite-run.json"), encoding="utf-8") as source:
            record = json.load(source)
        self.assertEqual(len(record["load_before"]), 3)
        # Whatever the suite said it left out is listed in the report.
        for item in record["left_out"]:
            self.assertIn(f"- {item}\n", report)
        self.assertIn("throughput table: forest: its queries share one work stack", report)
        with open(os.path.join(folder, "README-performance.md"), encoding="utf-8") as source:
            block = source.read()
        self.assertTrue(block.startswith(performance_report.README_BEGIN))
        self.assertTrue(block.rstrip().endswith(performance_report.README_END))


if __name__ == "__main__":
    unittest.main()
