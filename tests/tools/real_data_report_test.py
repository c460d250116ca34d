"""Tests of tools/real-data-report: reading stabbing-compare tables, the
computed ratios, the index against the peers and its targets, failed pairs,
and a whole run on a tiny cache with a stand-in for stabbing-compare
(nothing is downloaded or built)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_cache  # noqa: E402
from tools_path import TOOLS, FolderTest  # noqa: E402
from stabbing_tools import catalog, datasets  # noqa: E402
from stabbing_tools import real_data_report as report  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(TOOLS, "real-data-report")
FAKE_COMPARE = os.path.join(HERE, "fake_stabbing_compare.py")
STRUCTURES = catalog.read_file(os.path.join(HERE, "data", "catalog.json"))

HEADER = "\t".join(report.TSV_COLUMNS)
# Per reported interval as given: back-links 2 < compact-forest 3 < index 3.6
# < iitii 4 < forest 6 < cgal 8; in random order iitii (5) beats index (5.5)
# and back-links (7), and forest's build time is undefined. The index sits
# on its targets against iitii except in random order (1.1 > 0.9): per query
# as given 0.9, build 1.5, bytes 2.5.
TSV = HEADER + "\n" + "".join(
    f"tiny\t{name}\t100\t10\t50\t0.25\t{build}\t{q}\t{r}\t{qr}\t{rr}\t{held}\t8192\t1\tok\n"
    for name, build, q, r, qr, rr, held in [
        ("forest", "NA", 30, 6, 40, 8, 4096),
        ("compact-forest", 11, 15, 3, 45, 9, 4096),
        ("back-links", 12, 10, 2, 35, 7, 4096),
        ("iitii", 13, 20, 4, 25, 5, 4096),
        ("cgal-skip-list", 14, 40, 8, 50, 10, 4096),
        ("index", 19.5, 18, 3.6, 27.5, 5.5, 10240),
    ])


class ReportPartsTest(FolderTest):
    def table(self, text):
        return self.write("t.tsv", text)

    def rows(self, text=TSV):
        return report.parse_tsv(self.table(text), STRUCTURES)

    def test_reads_numbers_and_undefined_figures(self):
        rows = self.rows()
        self.assertEqual([r["structure"] for r in rows],
                         ["forest", "compact-forest", "back-links", "iitii",
                          "cgal-skip-list", "index"])
        self.assertIsNone(rows[0]["build_ns_per_interval"])
        self.assertEqual((rows[1]["results"], rows[1]["ns_per_result_random"]), (50, 9.0))

    def test_malformed_tables_name_the_fault(self):
        cases = [
            ("", "header"),
            ("dataset\tstructure\n", "header"),
            (HEADER + "\n", "no structure"),
            (HEADER + "\ntiny\tforest\t1\n", "t.tsv:2: expected 15 fields, found 3"),
            (TSV + "tiny\tx\t100\t10\tmany" + "\t1" * 9 + "\tok\n",
             "t.tsv:8: results is not a number: 'many'"),
            (TSV.replace("\tok\n", "\tfine\n", 1), "t.tsv:2: status is neither ok nor"),
            (TSV.replace("\t100\t", "\t1.5\t", 1), "t.tsv:2: intervals is not a number"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(report.ReportError) as raised:
                    report.parse_tsv(self.table(text), STRUCTURES)
                self.assertIn(message, str(raised.exception))

    def test_peers_are_what_the_catalog_does_not_list_as_the_projects_own(self):
        cases = [("forest", False), ("window-16", False), ("brute-force", False),
                 ("index", False), ("iitii", True), ("cgal-skip-list", True),
                 ("a-new-library", True)]
        text = HEADER + "\n" + "".join(f"tiny\t{name}" + "\t1" * 12 + "\tok\n"
                                       for name, _peer in cases)
        for row, (name, peer) in zip(self.rows(text), cases):
            self.assertEqual((row["structure"], report.is_peer(row)), (name, peer))
            self.assertEqual(report.label(row), name + (" (peer)" if peer else ""))

    def test_ratios_are_to_the_fastest_peer_of_each_order(self):
        ratios = report.headline_ratios(self.rows())
        found = {key: (round(ratio, 6), peer["structure"])
                 for key, (ratio, peer) in ratios.items()}
        self.assertEqual(found, {
            ("forest", "as given"): (1.5, "iitii"),
            ("forest", "random order"): (1.6, "iitii"),
            ("compact-forest", "as given"): (0.75, "iitii"),
            ("compact-forest", "random order"): (1.8, "iitii"),
            ("index", "as given"): (0.9, "iitii"),
            ("index", "random order"): (1.1, "iitii"),
        })

    def test_table_lists_structures_fastest_first(self):
        lines = report.dataset_table(self.rows())
        names = [line.split(" | ")[0].lstrip("| ") for line in lines[2:]]
        self.assertEqual(names, ["back-links", "compact-forest", "index", "iitii (peer)",
                                 "forest", "cgal-skip-list (peer)"])
        self.assertIn("| 50 | 10 | 2 | 35 | 7 | 12 | 0.0 MiB | 0.0 MiB |", lines[2])

    def test_the_index_against_every_peer(self):
        rows = self.rows()
        found = {column: (value, peer["structure"], round(ratio, 6))
                 for column, (value, peer, ratio) in report.index_against_peers(rows).items()}
        self.assertEqual(found, {"ns_per_query": (18, "iitii", 0.9),
                                 "ns_per_query_random": (27.5, "iitii", 1.1),
                                 "build_ns_per_interval": (19.5, "iitii", 1.5),
                                 "bytes": (10240, "iitii", 2.5)})
        table = report.index_peer_table(rows)
        self.assertIn("| peer | per query, as given | per query, random order | "
                      "build per interval | bytes |", table)
        self.assertIn("| iitii | 0.9 | 1.1 | 1.5 | 2.5 |", table)
        self.assertIn("| cgal-skip-list | 0.45 | 0.55 | 1.39 | 2.5 |", table)
        without = [r for r in rows if r["structure"] != "index"]
        self.assertEqual(report.index_against_peers(without), {})
        self.assertEqual(report.index_peer_table(without), [])
        self.assertEqual(report.index_peer_table([r for r in rows if not r["peer"]]), [])

    def test_the_index_targets_over_every_pair(self):
        first, second, third, fourth = report.PAIRS[:4]
        on_bounds = self.rows()
        # Just past the build and bytes bounds, and faster in random order.
        past = self.rows(TSV.replace("tiny\tindex\t100\t10\t50\t0.25\t19.5\t18\t3.6\t"
                                     "27.5\t5.5\t10240",
                                     "tiny\tindex\t100\t10\t50\t0.25\t19.6\t18\t3.6\t"
                                     "20\t4\t10241"))
        outcomes = [report.Outcome(first, ["c"], 1.0, rows=on_bounds),
                    report.Outcome(second, ["c"], 1.0, rows=past),
                    report.Outcome(third, ["c"], 1.0, message="x"),
                    report.Outcome(fourth, ["c"], 1.0, rows=[r for r in on_bounds
                                                             if r["structure"] != "index"])]
        text = "\n".join(report.index_lines(outcomes))
        self.assertIn(f"| {first.name} | 0.90 (iitii) | 1.10 (iitii) | 1.50 (iitii) | "
                      "2.50 (iitii) |", text)
        self.assertIn(f"| {second.name} | 0.90 (iitii) | 0.80 (iitii) | 1.51 (iitii) | "
                      "2.50 (iitii) |", text)
        self.assertIn("0 of 3 targets met.", text)
        self.assertIn(f"Pairs not counted (failed, or without the index or a peer): "
                      f"{third.name}, {fourth.name}.", text)
        self.assertIn("| `index` per query ÷ the fastest peer's, every pair | highest: "
                      f"{first.name}, random order; above the bound in 1 of 4 | 1.10 | "
                      "≤ 0.9 | **missed** |", text)
        # Past the bound by less than two decimals show: more are shown.
        self.assertIn(f"| highest: {second.name}; above the bound in 1 of 2 | 1.51 | ≤ 1.5 "
                      "| **missed** |", text)
        self.assertIn(f"| highest: {second.name}; above the bound in 1 of 2 | 2.5002 | "
                      "≤ 2.5 | **missed** |", text)
        # On the bounds, the targets are met.
        met = [t.met for t in report.index_targets(outcomes[:1])]
        self.assertEqual(met, [False, True, True])
        self.assertEqual(report.index_lines(outcomes[2:]), [])

    def test_the_index_parts_are_read_from_the_output_and_tabled(self):
        output = ("dataset tiny: 100 intervals on 1 sequences\n"
                  "index holds, bytes per interval: nodes 12.00, ids 4.00, "
                  "endpoints 7.80, tops 7.80, lookup 5.60, counts 4.40, sequences 0.01\n")
        parts = report.parts_of(output)
        self.assertEqual(parts["index"][0], ("nodes", 12.0))
        self.assertEqual(len(parts["index"]), 7)
        first = report.PAIRS[0]
        outcome = report.Outcome(first, ["c"], 1.0, rows=self.rows(), parts=parts)
        text = "\n".join(report.index_lines([outcome]))
        self.assertIn("| pair | nodes | ids | endpoints | tops | lookup | counts | "
                      "sequences | all |", text)
        self.assertIn(f"| {first.name} | 12 | 4 | 7.8 | 7.8 | 5.6 | 4.4 | 0.01 | 41.6 |",
                      text)
        with self.assertRaises(report.ReportError):
            report.parts_of("index holds, bytes per interval: nodes twelve")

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
        self.assertEqual([r["ns_per_query"] for r in merged], [60, 30, 20, 40, 80, 36])
        self.assertEqual(merged[0]["build_ns_per_interval"], 40.0)
        self.assertEqual(merged[1]["results"], 50)

    def test_summary_and_report_list_a_failed_pair(self):
        ok = report.Outcome(report.PAIRS[0], ["compare"], 1.0, rows=self.rows())
        failed = report.Outcome(report.PAIRS[1], ["compare"], 2.0,
                                message="exit status 1: x.bed:3: not a closed interval")
        summary = report.summary_table([ok, failed])
        self.assertEqual(summary[0].count("|"), summary[3].count("|"))
        self.assertEqual(summary[2], f"| {report.PAIRS[0].name} | 100 | 10 | 50 | "
                                     "back-links | iitii | 1.50 / 1.60 | 0.75 / 1.80 | "
                                     "0.90 / 1.10 |")
        self.assertEqual(summary[3], f"| {report.PAIRS[1].name} | failed |" + "  |" * 7)

    def test_failed_structures_are_listed_apart_from_the_measured(self):
        text = TSV.replace("tiny\tiitii\t100\t10\t50\t0.25\t13\t20\t4\t25\t5\t4096\t8192\t1\tok",
                           "tiny\tiitii\t100\t10" + "\tnan" * 10
                           + "\tfailed: while building: out of memory")
        self.assertNotEqual(text, TSV)
        measured, failed = report.split_failed(self.rows(text))
        self.assertNotIn("iitii", [r["structure"] for r in measured])
        self.assertEqual(failed, [("iitii", "while building: out of memory")])
        outcome = report.Outcome(report.PAIRS[0], ["compare"], 1.0, rows=measured,
                                 failed=failed)
        lines = "\n".join(report.failed_lines([outcome]))
        self.assertIn(f"- **{report.PAIRS[0].name}**, iitii: while building: out of memory",
                      lines)
        section = "\n".join(report.pair_lines(outcome, {}, {"iitii", "forest"}))
        self.assertIn("- **Failed**: iitii, while building: out of memory.", section)
        self.assertNotIn("Not measured in this pair", section)
        # Ratios are to the fastest peer measured: cgal-skip-list here.
        self.assertEqual(report.headline_ratios(measured)[("index", "as given")][1]
                         ["structure"], "cgal-skip-list")

    def test_every_row_states_its_threads(self):
        rows = self.rows()
        self.assertTrue(all(line.count("|") == 11 for line in report.dataset_table(rows)))
        self.assertTrue(report.dataset_table(rows)[0].startswith("| structure | threads |"))
        rows[3]["threads"] = 16
        # Repeated runs keep the most threads any of them saw.
        other = self.rows()
        self.assertEqual(report.median_rows([other, rows, other])[3]["threads"], 16)

    def test_the_cost_per_sequence_section_lists_the_measured_costs(self):
        calibration = report.Outcome(datasets.Pair("per-sequence", None), ["compare"], 1.0,
                                     rows=self.rows(), failed=[("seqan", "boom")])
        lines = report.per_sequence_lines(calibration)
        self.assertIn("| iitii (peer) | 1 | 0.013 |", lines)
        # Fastest first; forest's build time is undefined: last, with a dash.
        self.assertEqual(lines[-3], "| forest | 1 | – |")
        self.assertIn("- seqan: failed, boom", lines)
        self.assertIn("(Not measured in this run.)", report.per_sequence_lines(None))


@unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
class ReportRunTest(unittest.TestCase):
    """A whole run on a tiny cache; the pair named in FAKE_COMPARE_FAIL fails."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.cache = os.path.join(self.folder, "cache")
        fake_cache.make_cache(self.cache, datasets)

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
        # Own and peer as the stand-in's --list --json says; the index is
        # featured and set against the peers.
        self.assertIn("Peers are marked; index, back-links, brute-force, forest, "
                      "compact-forest, window-1.5, window-2, window-4 and window-16 are "
                      "the project's own.", text)
        self.assertIn("| index | 1 |", text)
        self.assertNotIn("index (peer)", text)
        self.assertIn("| iitii (peer) | 1 |", text)
        self.assertIn("| iit, iitii | Apache-2.0 |", text)
        self.assertIn("| index ÷ fastest peer |", text)
        self.assertIn("\n## The index against the peers\n", text)
        self.assertIn("\nPairs not counted (failed, or without the index or a peer): "
                      "fly-gff.\n\n3 of 3 targets met.\n", text)
        self.assertIn("`index` divided by every peer", text)
        # The reading written by hand stands beside the tables.
        self.assertIn("\n## Findings\n\nWritten by hand", text)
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

    def test_without_the_structure_list_no_pair_is_run(self):
        output = os.path.join(self.folder, "out")
        result = subprocess.run(
            [sys.executable, TOOL, "--cache", self.cache, "-o", output, "--no-fetch",
             "--compare", os.path.join(self.folder, "no-compare")],
            text=True, capture_output=True, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("the structures are not known: cannot run", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(output, "real-data.md")))

    def test_missing_data_without_fetching_is_an_error(self):
        os.remove(os.path.join(self.cache, datasets.MANIFEST))
        result = subprocess.run(
            [sys.executable, TOOL, "--cache", self.cache, "-o",
             os.path.join(self.folder, "out"), "--no-fetch", "--compare", FAKE_COMPARE],
            text=True, capture_output=True, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not in the manifest", result.stderr)


if __name__ == "__main__":
    unittest.main()
