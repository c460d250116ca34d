"""Tests of tools/intersect-report (and the derived inputs of
stabbing_tools.datasets it reads): the derived inputs, the targets computed
from timings, and whole runs on a tiny cache with the real stabbing-intersect
and bedtools: every mode checked equal, and a wrong answer failing the
report with its first differing line."""

import gzip
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_cache  # noqa: E402
from tools_path import TOOLS  # noqa: E402
from stabbing_tools import datasets, text  # noqa: E402
from stabbing_tools import intersect_report as report  # noqa: E402
TOOL = os.path.join(TOOLS, "intersect-report")
INTERSECT = os.environ.get("STABBING_INTERSECT", os.path.join(
    TOOLS, "..", "build", "release", "stabbing-intersect"))
HAVE_TOOLS = all(shutil.which(t) for t in ("bedtools", "gnuplot", "/usr/bin/time"))


class ReportPartsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name, text=None):
        path = os.path.join(self.folder, name)
        if text is not None:
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        return path

    def read(self, name):
        with open(self.path(name), encoding="utf-8") as data:
            return data.read()

    def test_sorted_copies_put_other_lines_first_then_sequence_and_start(self):
        source = self.path("a.bed", "track t\nchr2\t5\t9\nchr10\t7\t8\nchr1\t30\t31\n"
                           "chr1\t4\t40\n# note\nchr2\t1\t2")
        self.assertEqual(datasets.write_sorted(source, self.path("s.bed")), 5)
        self.assertEqual(self.read("s.bed"), "track t\n# note\nchr1\t4\t40\nchr1\t30\t31\n"
                         "chr10\t7\t8\nchr2\t1\t2\nchr2\t5\t9\n")
        gff = self.path("a.gff", "##gff-version 3\nc\ts\tgene\t20\t30\nc\ts\tgene\t3\t8\n")
        datasets.write_sorted(gff, self.path("s.gff"))
        self.assertEqual(self.read("s.gff"), "##gff-version 3\nc\ts\tgene\t3\t8\n"
                         "c\ts\tgene\t20\t30\n")

    def test_points_fall_in_each_sequences_span_in_proportion(self):
        source = self.path("a.bed", "chr1\t100\t200\nchr1\t300\t400\nchr2\t0\t100\n")
        self.assertEqual(datasets.write_points(source, self.path("p.bed"), 300, 1), 300)
        rows = [line.split("\t") for line in self.read("p.bed").splitlines()]
        ones = [int(r[1]) for r in rows if r[0] == "chr1"]
        self.assertEqual(len(ones), 225)  # spans of 300 and 100 bases
        self.assertTrue(all(100 <= p < 400 for p in ones))
        self.assertTrue(all(int(r[2]) == int(r[1]) + 1 for r in rows))
        datasets.write_points(source, self.path("q.bed"), 300, 1)
        self.assertEqual(self.read("q.bed"), self.read("p.bed"))
        starts = self.path("s.bed")
        datasets.write_starts(source, starts)
        self.assertEqual(self.read("s.bed").splitlines()[1], "chr1\t300\t301")
        datasets.write_prefixed(self.path("e.bed", "#h\n1\t5\t9\nX\t1\t2\n"),
                              self.path("c.bed"))
        self.assertEqual(self.read("c.bed"), "#h\nchr1\t5\t9\nchrX\t1\t2\n")

    def test_bgzf_copies_read_back_as_their_source_member_by_member(self):
        text = "".join(f"chr1\t{k}\t{k + 1}\n" for k in range(20000))
        source = self.path("p.bed", text)
        self.assertEqual(datasets.write_bgzf(source, self.path("p.bed.gz")), 20000)
        with open(self.path("p.bed.gz"), "rb") as packed:
            data = packed.read()
        self.assertEqual(gzip.decompress(data).decode(), text)
        # Each member names its own size (BSIZE, less one) in its extra field.
        members, at = 0, 0
        while at < len(data):
            self.assertEqual(data[at:at + 4], bytes.fromhex("1f8b0804"))
            self.assertEqual(data[at + 12:at + 14], b"BC")
            at += int.from_bytes(data[at + 16:at + 18], "little") + 1
            members += 1
        # Full members of 65,280 bytes of text, the rest, and the empty last.
        self.assertEqual((at, members), (len(data), len(text) // 65280 + 2))

    def test_timings_lines_give_the_phases(self):
        line = ("stabbing-intersect: 268503 B records; reading B 0.0225 s, parsing 0.0105 s, "
                "indexing 0.0356 s; reading, answering and writing A 0.0121 s (1 threads)")
        self.assertEqual(report.phases_of(line), (0.0225, 0.0105, 0.0356, 0.0121, 1))
        self.assertIsNone(report.phases_of("stabbing-intersect: no timings"))

    def outcome(self, name, times):
        """A measured pair: times {runner: (seconds, peak)} in every mode."""
        outcome = report.Outcome(next(p for p in report.PAIRS if p.name == name))
        outcome.a_records, outcome.b_records, outcome.b_bytes = 5000000, 1000, 60000
        for mode, _arguments in report.TIMED_MODES:
            for runner, value in times.items():
                if runner != "bedtk" or mode != "wa-wb":  # bedtk has no pairs mode
                    outcome.timings[(mode, runner)] = value
        return outcome

    def test_targets_follow_the_fastest_and_the_leanest_of_the_others(self):
        outcome = self.outcome("points-5m-in-exons-hg38", {
            "bedtools": (4.0, 1000), "bedtools -sorted": (2.0, 60), "bedops": (3.0, 80),
            "bedtk": (1.0, 50), "ours, 1 thread": (0.8, 110000), "ours, 4 threads": (0.2, 1),
            "ours, all threads": (0.125, 1), "ours -sorted": (0.7, 90)})
        found = {(t.what, t.where): (round(t.value, 3), t.bound, t.met)
                 for t in report.targets(outcome, 10000)}
        where = "points-5m-in-exons-hg38"
        # bedtk is the fastest and the leanest where it runs; in -wa -wb,
        # which it cannot run, the best of the others.
        self.assertEqual(found[("`-c`: 1 thread ÷ the fastest other (bedtk)", where)],
                         (0.8, 0.5, False))
        self.assertEqual(found[("`-wa -wb`: 1 thread ÷ the fastest other (bedtools -sorted)",
                                where)], (0.4, 0.5, True))
        self.assertEqual(found[("`-u`: 4 threads' speed-up over 1", where)], (4.0, 3.5, True))
        self.assertEqual(found[("`-u`: all threads' speed-up over 1", where)], (6.4, 8.0, False))
        self.assertEqual(found[("`-c`: peak with -sorted ÷ the leanest (bedtk)", where)],
                         (1.8, 2.0, True))
        self.assertEqual(found[("`-wa -wb`: peak with -sorted ÷ the leanest "
                                "(bedtools -sorted)", where)], (1.5, 2.0, True))
        # Beyond the program's own 10,000 bytes: 100,000 of 60,000 + 40 x 1,000.
        self.assertEqual(found[("`-c`: peak less the program's ÷ (B's text + 40 bytes a B "
                                "record)", where)], (1.0, 1.0, True))
        # Threads are asked of the scaling pairs alone.
        plain = self.outcome("q500k-in-db500k", {"bedtools": (4.0, 1000),
                                                 "ours, 1 thread": (0.8, 110000),
                                                 "ours, 4 threads": (0.2, 1),
                                                 "ours, all threads": (0.1, 1),
                                                 "ours -sorted": (0.7, 90)})
        self.assertFalse(any("speed-up" in t.what for t in report.targets(plain, 0)))

    def test_medians(self):
        self.assertEqual(text.median([3.0, 1.0, 2.0]), 2.0)
        self.assertEqual(text.median([4.0, None, 1.0]), 2.5)
        self.assertIsNone(text.median([None]))


@unittest.skipUnless(HAVE_TOOLS, "bedtools, gnuplot or GNU time is not installed")
class ReportRunTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.cache = os.path.join(self.folder, "cache")
        fake_cache.make_cache(self.cache, datasets)
        self.output = os.path.join(self.folder, "out")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_report(self, intersect, *pairs):
        command = [sys.executable, TOOL, "--cache", self.cache, "-o", self.output,
                   "--no-fetch", "--quick", "--intersect", intersect]
        for pair in pairs:
            command += ["--only", pair]
        done = subprocess.run(command, text=True, capture_output=True, check=False)
        with open(os.path.join(self.output, "intersect.md"), encoding="utf-8") as page:
            return done, page.read()

    def test_every_mode_is_checked_and_timed(self):
        done, text = self.run_report(INTERSECT, "q500k-in-db500k", "fly-self",
                                     "mouse-self", "exome-in-exons")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("4 of 4 pairs gave the same lines as bedtools in every mode.", text)
        self.assertIn("| fly-self | fly-gff | fly-gff | 3 | 3 | 9 | 10 modes equal |", text)
        self.assertIn("## Times, `-wa -wb`", text)
        self.assertIn("![-c: seconds per pair](intersect-c.png)", text)
        self.assertTrue(os.path.exists(os.path.join(self.output, "intersect-wa-wb.png")))
        self.assertIn("targets met.", text)
        self.assertIn("\n## Findings\n\nWritten by hand", text)

    def test_a_wrong_answer_fails_the_report_with_its_first_differing_line(self):
        # A stand-in that answers right but drops the last line.
        wrong = os.path.join(self.folder, "wrong-intersect")
        with open(wrong, "w", encoding="utf-8") as script:
            script.write(f"#!/bin/sh\n{INTERSECT} \"$@\" | sed '$d'\n")
        os.chmod(wrong, os.stat(wrong).st_mode | stat.S_IEXEC)
        done, text = self.run_report(wrong, "q500k-in-db500k")
        self.assertEqual(done.returncode, 1)
        self.assertIn("**The check failed**", text)
        self.assertIn("sorted line", text)
        self.assertIn("| q500k-in-db500k | bedtools-q500k | bedtools-db500k | 3 | 3 | – | "
                      "**failed** |", text)


if __name__ == "__main__":
    unittest.main()
