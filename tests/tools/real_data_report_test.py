"""Tests of tools/real-data-report: reading stabbing-compare tables, the
computed ratios and sentences, failed pairs, and a whole run on a tiny cache
with a stand-in for stabbing-compare (nothing is downloaded or built)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# Importing the tools must leave no bytecode folders in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_cache  # noqa: E402
from tool_loader import TOOLS, load_tool  # noqa: E402

report = load_tool("real-data-report")
fetch_data = load_tool("fetch-data")
TOOL = os.path.join(TOOLS, "real-data-report")
FAKE_COMPARE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "fake_stabbing_compare.py")

HEADER = "\t".join(report.TSV_COLUMNS)
# Per reported interval as given: back-links 2 < compact-forest 3 < iitii 4 <
# forest 6 < cgal 8; in random order iitii (5) beats back-links (7), and
# forest's build time is undefined.
TSV = HEADER + "\n" + "".join(
    f"tiny\t{name}\t100\t10\t50\t0.25\t{build}\t{q}\t{r}\t{qr}\t{rr}\t4096\t8192\t1\tok\n"
    for name, build, q, r, qr, rr in [
        ("forest", "NA", 30, 6, 40, 8),
        ("compact-forest", 11, 15, 3, 45, 9),
        ("back-links", 12, 10, 2, 35, 7),
        ("iitii", 13, 20, 4, 25, 5),
        ("cgal-skip-list", 14, 40, 8, 50, 10),
    ])


class ReportPartsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def table(self, text):
        path = os.path.join(self.folder, "t.tsv")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        return path

    def rows(self):
        return report.parse_tsv(self.table(TSV))

    def test_reads_numbers_and_undefined_figures(self):
        rows = self.rows()
        self.assertEqual([r["structure"] for r in rows],
                         ["forest", "compact-forest", "back-links", "iitii",
                          "cgal-skip-list"])
        self.assertIsNone(rows[0]["build_ns_per_interval"])
        self.assertEqual((rows[1]["results"], rows[1]["ns_per_result_random"]), (50, 9.0))

    def test_malformed_tables_name_the_fault(self):
        cases = [
            ("", "header"),
            ("dataset\tstructure\n", "header"),
            (HEADER + "\n", "no structure"),
            (HEADER + "\ntiny\tforest\t1\n", "t.tsv:2: expected 15 fields, found 3"),
            (TSV + "tiny\tx\t100\t10\tmany" + "\t1" * 9 + "\tok\n",
             "t.tsv:7: results is not a number: 'many'"),
            (TSV.replace("\tok\n", "\tfine\n", 1), "t.tsv:2: status is neither ok nor"),
            (TSV.replace("\t100\t", "\t1.5\t", 1), "t.tsv:2: intervals is not a number"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(report.ReportError) as raised:
                    report.parse_tsv(self.table(text))
                self.assertIn(message, str(raised.exception))

    def test_peers_are_the_structures_from_outside(self):
        for name, peer in [("forest", False), ("compact-forest", False),
                           ("window-2", False), ("window-16", False),
                           ("back-links", False), ("brute-force", False),
                           ("iitii", True), ("cgal-skip-list", True)]:
            self.assertEqual(report.is_peer(name), peer, name)

    def test_ratios_are_to_the_fastest_peer_of_each_order(self):
        ratios = report.forest_ratios(self.rows())
        found = {key: (round(ratio, 6), peer["structure"])
                 for key, (ratio, peer) in ratios.items()}
        self.assertEqual(found, {
            ("forest", "as given"): (1.5, "iitii"),
            ("forest", "random order"): (1.6, "iitii"),
            ("compact-forest", "as given"): (0.75, "iitii"),
            ("compact-forest", "random order"): (1.8, "iitii"),
        })

    def test_sentences_state_fastest_ratios_and_ranks(self):
        text = "\n".join(report.reading(self.rows()))
        self.assertIn("as given: **back-links**, 2 ns per reported interval; "
                      "in random order: **iitii**, 5.", text)
        self.assertIn("as given, 6 against iitii's 4 ns per reported interval: "
                      "ratio 1.50, 1.50 times slower than that peer", text)
        self.assertIn("as given, 3 against iitii's 4 ns per reported interval: "
                      "ratio 0.75, 1.33 times faster than that peer", text)
        self.assertIn("forest ranks 4 of 5", text)
        self.assertIn("compact-forest ranks 2 of 5", text)
        self.assertNotIn("different numbers", text)

    def test_without_peers_or_results_the_reading_says_so(self):
        rows = [r for r in self.rows() if not report.is_peer(r["structure"])]
        rows[0]["results"] = 0
        rows[1]["results"] = 7
        text = "\n".join(report.reading(rows))
        self.assertIn("No peer library took part", text)
        self.assertNotIn("against the fastest peer", text)
        self.assertIn("different numbers of intervals** (0, 7, 50)", text)
        # Some structure reported nothing: compared per query instead.
        self.assertIn("**back-links**, 10 ns per query", text)

    def test_table_lists_structures_fastest_first(self):
        lines = report.dataset_table(self.rows())
        names = [line.split(" | ")[0].lstrip("| ") for line in lines[2:]]
        self.assertEqual(names, ["back-links", "compact-forest", "iitii (peer)", "forest",
                                 "cgal-skip-list (peer)"])
        self.assertIn("| 50 | 10 | 2 | 35 | 7 | 12 | 0.0 MiB | 0.0 MiB |", lines[2])

    def test_overall_reading_counts_wins_and_spans_the_ratios(self):
        outcomes = [report.Outcome(pair, ["compare"], 1.0, rows=self.rows())
                    for pair in report.PAIRS[:2]]
        outcomes.append(report.Outcome(report.PAIRS[2], ["compare"], 1.0, message="x"))
        text = "\n".join(report.overall_reading(outcomes))
        first, second = report.PAIRS[0].name, report.PAIRS[1].name
        self.assertIn("as given: **back-links** in 2 of 2 pairs.", text)
        self.assertIn("random order: **iitii** in 2 of 2 pairs.", text)
        self.assertIn(f"peer is fastest in {first} random order (iitii; the faster forest, "
                      f"forest, takes 1.60 times its time); {second} random order", text)
        self.assertIn("**compact-forest** against the fastest peer of each pair: as given, "
                      "0.75 times its time; random order, 1.80 times its time.", text)
        # forest's build time is undefined: no build-and-memory sentence for it.
        self.assertIn("compact-forest builds in 0.85 times the time per interval of the "
                      "fastest-building peer and holds 1.00 times the bytes", text)
        self.assertNotIn("forest builds in", text.replace("compact-forest builds", ""))
        self.assertEqual(report.overall_reading(outcomes[2:]), [])

    def test_repeated_runs_give_the_median_of_every_time(self):
        runs = [self.rows(), self.rows(), self.rows()]
        for k, factor in enumerate((3.0, 1.0, 2.0)):
            for row in runs[k]:
                row["ns_per_query"] *= factor
        runs[1][0]["build_ns_per_interval"] = 40.0  # forest's is undefined in the others
        runs[2].reverse()  # rows are matched by structure, not by position
        merged = report.median_rows(runs)
        self.assertEqual([r["structure"] for r in merged],
                         [r["structure"] for r in self.rows()])
        self.assertEqual([r["ns_per_query"] for r in merged], [60, 30, 20, 40, 80])
        self.assertEqual(merged[0]["build_ns_per_interval"], 40.0)
        self.assertEqual(merged[1]["results"], 50)

    def test_summary_and_report_list_a_failed_pair(self):
        ok = report.Outcome(report.PAIRS[0], ["compare"], 1.0, rows=self.rows())
        failed = report.Outcome(report.PAIRS[1], ["compare"], 2.0,
                                message="exit status 1: x.bed:3: not a closed interval")
        summary = report.summary_table([ok, failed])
        self.assertEqual(summary[2], f"| {report.PAIRS[0].name} | 100 | 10 | 50 | "
                                     "back-links | iitii | 1.50 / 1.60 | 0.75 / 1.80 |")
        self.assertEqual(summary[3], f"| {report.PAIRS[1].name} | failed | | | | | | |")

    def test_failed_structures_are_listed_apart_from_the_measured(self):
        text = TSV.replace("tiny\tiitii\t100\t10\t50\t0.25\t13\t20\t4\t25\t5\t4096\t8192\t1\tok",
                           "tiny\tiitii\t100\t10" + "\tnan" * 10
                           + "\tfailed: while building: out of memory")
        self.assertNotEqual(text, TSV)
        measured, failed = report.split_failed(report.parse_tsv(self.table(text)))
        self.assertNotIn("iitii", [r["structure"] for r in measured])
        self.assertEqual(failed, [("iitii", "while building: out of memory")])
        outcome = report.Outcome(report.PAIRS[0], ["compare"], 1.0, rows=measured,
                                 failed=failed)
        lines = "\n".join(report.failed_lines([outcome]))
        self.assertIn(f"- **{report.PAIRS[0].name}**, iitii: while building: out of memory",
                      lines)
        section = "\n".join(report.pair_lines(outcome, {"figures": {}}, {"iitii", "forest"}))
        self.assertIn("- **Failed**: iitii, while building: out of memory.", section)
        self.assertNotIn("Not measured in this pair", section)
        # Ratios are to the fastest peer measured: cgal-skip-list here.
        self.assertIn("against cgal-skip-list's", "\n".join(report.reading(measured)))

    def test_every_row_states_its_threads(self):
        rows = self.rows()
        self.assertTrue(all(line.count("|") == 11 for line in report.dataset_table(rows)))
        self.assertTrue(report.dataset_table(rows)[0].startswith("| structure | threads |"))
        outcome = report.Outcome(report.PAIRS[0], ["compare"], 1.0, rows=rows)
        self.assertIn("Every row ran on one thread", report.thread_sentence([outcome]))
        rows[3]["threads"] = 16
        self.assertIn(f"More than one thread in {report.PAIRS[0].name} iitii (16 threads)",
                      report.thread_sentence([outcome]))
        # Repeated runs keep the most threads any of them saw.
        other = self.rows()
        self.assertEqual(report.median_rows([other, rows, other])[3]["threads"], 16)

    def test_a_cost_per_sequence_that_decides_a_build_ranking_is_named(self):
        rows = self.rows()
        for row in rows:
            row["intervals"] = 100000
        by_name = {r["structure"]: r for r in rows}
        by_name["iitii"]["build_ns_per_interval"] = 600.0
        by_name["forest"]["build_ns_per_interval"] = 400.0
        by_name["compact-forest"]["build_ns_per_interval"] = 450.0
        costs = {"iitii": 200000.0, "forest": 1000.0, "compact-forest": 1000.0,
                 "cgal-skip-list": 500.0}
        # 200 sequences: 400 of iitii's 600 ns per interval are its cost per
        # sequence, so without it iitii (200) would build faster than forest
        # (398) and compact-forest (448).
        self.assertEqual([(a["structure"], b["structure"]) for a, b in
                          report.sequence_cost_flips(rows, 200, costs)],
                         [("iitii", "forest"), ("iitii", "compact-forest")])
        text = "\n".join(report.reading(rows, 200, costs))
        self.assertIn("Build time decided by the number of sequences: **iitii** builds in "
                      "600 ns per interval, slower than forest's 400 and compact-forest's "
                      "450, but 67% of that is "
                      "its cost per sequence (200 µs, see *Cost per sequence*) over this "
                      "file's 200 sequences (500 intervals each on average)", text)
        # On 10 sequences the cost is 20 ns per interval: the order stands.
        self.assertEqual(report.sequence_cost_flips(rows, 10, costs), [])
        self.assertNotIn("decided by the number", "\n".join(report.reading(rows, 10, costs)))
        self.assertEqual(report.sequence_cost_flips(rows, None, costs), [])
        summary = "dataset tiny: 100000 intervals on 200 sequences (0 lines skipped"
        outcome = report.Outcome(report.PAIRS[0], ["compare"], 1.0, rows=rows,
                                 summary=summary)
        self.assertEqual(outcome.sequences, 200)
        self.assertIn(f"A cost per sequence decides who builds faster in "
                      f"{report.PAIRS[0].name} (iitii behind forest, compact-forest)",
                      "\n".join(report.overall_reading([outcome], costs)))

    def test_the_cost_per_sequence_section_lists_the_measured_costs(self):
        calibration = report.Outcome(report.Pair("per-sequence", None), ["compare"], 1.0,
                                     rows=self.rows(), failed=[("seqan", "boom")])
        costs = report.per_sequence_costs(calibration)
        self.assertEqual(costs["iitii"], 13)
        self.assertNotIn("forest", costs)  # its build time is undefined
        lines = report.per_sequence_lines(calibration)
        self.assertIn("| iitii (peer) | 1 | 0.013 |", lines)
        self.assertIn("- seqan: failed, boom", lines)
        self.assertEqual(report.per_sequence_costs(None), {})
        self.assertIn("(Not measured in this run.)", report.per_sequence_lines(None))


@unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
class ReportRunTest(unittest.TestCase):
    """A whole run on a tiny cache; the pair named in FAKE_COMPARE_FAIL fails."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.cache = os.path.join(self.folder, "cache")
        fake_cache.make_cache(self.cache, fetch_data)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_report_shows_every_pair_and_the_failed_one_with_its_message(self):
        output = os.path.join(self.folder, "out")
        result = subprocess.run(
            [sys.executable, TOOL, "--cache", self.cache, "-o", output, "--no-fetch",
             "--quick", "--compare", FAKE_COMPARE], text=True, capture_output=True,
            check=False, env={**os.environ, "FAKE_COMPARE_FAIL": "fly-gff"})
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(output, "real-data.md"), encoding="utf-8") as page:
            text = page.read()
        for pair in report.PAIRS:
            self.assertIn(f"\n## {pair.name}\n", text)
        self.assertIn("- **fly-gff**: exit status 1: ", text)
        self.assertIn("not a closed interval", text)
        self.assertIn("| fly-gff | failed |", text)
        self.assertIn("3 stabbing-compare runs per pair", text)
        self.assertTrue(os.path.exists(os.path.join(output, "tsv", "exome-targets.3.tsv")))
        self.assertIn("stabbing-compare: “dataset exome-targets: 3 intervals on 2 "
                      "sequences”", text)
        # The converted mouse table: two intervals, the first [11, 50] as BED.
        with open(os.path.join(self.cache, "derived", "mm10.reduced.bed"),
                  encoding="utf-8") as bed:
            self.assertEqual(bed.readline(), "1\t10\t50\tgene\n")
        for pair in report.PAIRS:
            figure = os.path.join(output, f"real-data-{pair.name}.png")
            self.assertEqual(os.path.exists(figure), pair.name != "fly-gff", pair.name)
        # The run over one-interval sequences, repeated like the pairs.
        self.assertIn("\n## Cost per sequence\n", text)
        self.assertIn("| iitii (peer) | 1 | 0.04 |", text)
        self.assertTrue(os.path.exists(os.path.join(output, "tsv", "per-sequence.3.tsv")))

    def test_a_failing_structure_is_listed_in_every_pair(self):
        output = os.path.join(self.folder, "out")
        result = subprocess.run(
            [sys.executable, TOOL, "--cache", self.cache, "-o", output, "--no-fetch",
             "--quick", "--repetitions", "1", "--compare", FAKE_COMPARE,
             "--only", "exome-targets"],
            text=True, capture_output=True, check=False,
            env={**os.environ, "FAKE_COMPARE_FAIL_STRUCTURE": "cgal-skip-list"})
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(output, "real-data.md"), encoding="utf-8") as page:
            text = page.read()
        self.assertIn("- **exome-targets**, cgal-skip-list: while building: made to fail",
                      text)
        self.assertIn("- **Failed**: cgal-skip-list, while building: made to fail.", text)
        self.assertNotIn("| cgal-skip-list (peer) |", text)

    def test_missing_data_without_fetching_is_an_error(self):
        os.remove(os.path.join(self.cache, fetch_data.MANIFEST))
        result = subprocess.run(
            [sys.executable, TOOL, "--cache", self.cache, "-o",
             os.path.join(self.folder, "out"), "--no-fetch", "--compare", FAKE_COMPARE],
            text=True, capture_output=True, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not in the manifest", result.stderr)


if __name__ == "__main__":
    unittest.main()
