"""Tests of tools/python-report: the check that stops a library whose answer
differs from the module's, failures and slow libraries, the split by
sequence and the random points, and a whole run on a tiny cache (nothing is
downloaded). Needs the module: run with the interpreter it is built for,
PYTHONPATH naming BUILD/python and STABBING_BUILD_DIR naming BUILD."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_cache  # noqa: E402
from tools_path import TOOLS  # noqa: E402
from stabbing_tools import datasets  # noqa: E402
from stabbing_tools import python_report as report  # noqa: E402
TOOL = os.path.join(TOOLS, "python-report")


def tiny_records():
    read = (np.array([0, 4, 100, 10], dtype=np.int64), np.array([10, 20, 101, 30]),
            np.array(["chr1", "chr1", "chr2", "chr1"]), False)
    return report.Records(np, read)


def point_queries(points, names):
    points = np.asarray(points, dtype=np.int64)
    return report.Queries(np, "points", points, points + 1, np.asarray(names), False)


class Shifted(report.StabbingModule):
    """The module with every id off by one: a wrong answer."""
    name = "shifted"

    def query(self, index, queries):
        found_queries, ids = super().query(index, queries)
        return found_queries, ids + 1


class Failing(report.Library):
    name, module = "failing", "numpy"

    def build(self, records):
        return None

    def query(self, structure, queries):
        raise RuntimeError("no answer today")


class Slow(report.StabbingModule):
    """The module, slow on purpose: 10 µs per query, projected from samples."""
    name, slow = "slow", True

    def query(self, index, queries):
        time.sleep(1e-5 * len(queries))
        return super().query(index, queries)


class MeasureTest(unittest.TestCase):
    def setUp(self):
        self.records = tiny_records()
        # Non-negative points: ncls 0.0.63 finds a record starting at 0 for
        # points below 0 (the check below would stop it there).
        self.queries = point_queries(np.arange(0, 32), ["chr1"] * 32)
        ours = report.StabbingModule(np)
        self.width = len(self.records)
        self.reference = report.canonical(
            np, ours.query(ours.build(self.records), self.queries), self.width)

    def measure(self, library, budget=60.0):
        return report.measure(np, library, self.records, self.queries, self.reference,
                              self.width, 2, budget)

    def test_the_module_and_ncls_agree_and_are_timed(self):
        for library in (report.StabbingModule(np), report.Ncls(np),
                        report.IntervalTreeLibrary(np)):
            if library.available():
                continue
            result = self.measure(library)
            self.assertIsNone(result.reason, library.name)
            self.assertEqual(result.pairs, len(self.reference))
            self.assertEqual(result.runs, 2)
            self.assertGreater(result.query, 0)

    def test_a_different_answer_is_not_timed(self):
        result = self.measure(Shifted(np))
        self.assertFalse(result.timed)
        self.assertIn("answers differ from the module's", result.reason)
        self.assertIsNone(result.query)

    def test_a_failing_library_is_reported(self):
        result = self.measure(Failing(np))
        self.assertEqual(result.reason, "failed: RuntimeError: no answer today")

    def test_a_slow_library_is_sampled_or_left_out(self):
        left_out = self.measure(Slow(np), budget=1e-12)
        self.assertTrue(left_out.reason.startswith("too slow: building would take"))
        # 9,900 queries at 10 µs: about 0.1 s, past half of a 0.03 s budget, so
        # a sample is asked, checked against the module's pairs of those queries.
        many = point_queries(np.tile(np.arange(0, 33), 300), ["chr1"] * 9900)
        ours = report.StabbingModule(np)
        reference = report.canonical(np, ours.query(ours.build(self.records), many),
                                     self.width)
        sampled = report.measure(np, Slow(np), self.records, many, reference, self.width,
                                 1, budget=0.03)
        self.assertIsNone(sampled.reason)
        asked, whole = sampled.sampled
        self.assertEqual(whole, 9900)
        self.assertLess(asked, 5000)
        self.assertIsNone(sampled.pairs)
        # The time is scaled to the whole batch: about 0.1 s, not the sample's.
        self.assertGreater(sampled.query, 0.09)


class PartsTest(unittest.TestCase):
    def test_split_by_sequence(self):
        random = np.random.default_rng(2)
        for names in (np.array(["b"] * 5 + ["a"] * 7 + ["b"] * 2),
                      random.choice(np.array(["x", "y", "z"]), size=3000),
                      np.array([], dtype=str)):
            groups = report.by_sequence(np, names)
            seen = np.concatenate([at for _, at in groups]) if groups else np.array([])
            self.assertEqual(sorted(seen.tolist()), list(range(len(names))))
            for name, at in groups:
                self.assertTrue(np.all(names[at] == name))
            self.assertEqual(len({name for name, _ in groups}), len(groups))

    def test_random_points_lie_in_their_spans(self):
        records = tiny_records()
        points, names = report.random_points(np, records, 1001)
        self.assertEqual(len(points), 1001)
        chr1, chr2 = points[names == "chr1"], points[names == "chr2"]
        self.assertTrue(np.all((chr1 >= 0) & (chr1 < 30)))
        self.assertTrue(np.all(chr2 == 100))
        # Shares follow the spans, 30 positions against 1: 968.7 and 32.3,
        # the point left over to the larger remainder.
        self.assertEqual((len(chr1), len(chr2)), (969, 32))


class TargetsTest(unittest.TestCase):
    def test_query_against_the_fastest_library_and_build_against_the_fastest_index(self):
        def measured(library, build, query):
            m = report.Measurement(library)
            m.build, m.query = build, query
            return m
        outcome = report.Outcome(report.PAIRS[0], 10, 10, 10, [
            measured(report.StabbingModule(np), 1.0, 1.0),
            measured(report.Ncls(np), 2.0, 3.0),
            # Fastest to query, and quickest to build, but it builds no index.
            measured(report.BioframeLibrary(np), 0.1, 2.5),
            report.Measurement(report.PyRangesLibrary(np), "cannot import pyranges")])
        found = {t.what: (t.value, t.met, t.where) for t in report.targets([outcome])}
        self.assertEqual(found, {
            "fastest library's batch query ÷ the module's (bioframe)":
                (2.5, False, report.PAIRS[0].name),
            "the module's build ÷ the fastest index build (ncls)":
                (0.5, True, report.PAIRS[0].name)})
        self.assertEqual(report.targets([report.Outcome(report.PAIRS[1], reason="x")]), [])


class WholeRunTest(unittest.TestCase):
    def test_every_pair_on_a_tiny_cache(self):
        build = os.environ.get("STABBING_BUILD_DIR")
        if not build:
            self.skipTest("STABBING_BUILD_DIR is not set")
        folder = tempfile.mkdtemp()
        try:
            cache = os.path.join(folder, "cache")
            fake_cache.make_cache(cache, datasets)
            out = os.path.join(folder, "out")
            done = subprocess.run(
                [sys.executable, TOOL, "--cache", cache, "--no-fetch", "--quick",
                 "--build", build, "-o", out], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            with open(os.path.join(out, "python.md"), encoding="utf-8") as page:
                text = page.read()
            for pair in report.PAIRS:
                self.assertIn(f"## {pair.name}\n", text)
            wrong = [line for line in text.splitlines()
                     if "answers differ" in line or "failed:" in line]
            self.assertEqual(wrong, [])
            self.assertIn("equal to the module's", text)
            self.assertIn("targets met.", text)
            self.assertIn("\n## Findings\n\nWritten by hand", text)
            # The mouse table is read as the BED the cache derives from it.
            self.assertTrue(os.path.exists(os.path.join(cache, "derived", "mm10.reduced.bed")))
            with open(os.path.join(out, "python.tsv"), encoding="utf-8") as table:
                rows = [line.split("\t") for line in table.read().splitlines()[1:]]
            self.assertEqual(len(rows), len(report.PAIRS) * (2 + len(report.PEERS)))
            self.assertTrue(all(row[11] == "" or row[11].startswith("cannot import")
                                for row in rows), rows)
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
