"""Tests of tools/run-sweep: sharded seeded sweeps merge into the lines of the
one-process sweep; dry runs, failed shards and wrong command lines."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "run-sweep")
BENCHMARK = os.environ.get("STABBING_BENCHMARK", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "release",
    "stabbing-benchmark"))
HAVE_PARALLEL = shutil.which("parallel") is not None


def untimed(text):
    """Every column of a result log but the two times (4 and 5)."""
    rows = []
    for line in text.splitlines():
        fields = line.split("\t")
        assert len(fields) == 8, line
        rows.append(fields[:3] + fields[5:])
    return rows


class RunSweepTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.out = os.path.join(self.folder, "sweep")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def sweep(self, *arguments):
        return subprocess.run([sys.executable, TOOL, "--benchmark", BENCHMARK,
                               *arguments], text=True, capture_output=True,
                              check=False)

    def one_process(self, arguments):
        log = os.path.join(self.folder, "one.txt")
        subprocess.run([BENCHMARK, *arguments, "-log", log], check=True,
                       stdout=subprocess.DEVNULL)
        with open(log, encoding="utf-8") as file:
            return untimed(file.read())

    def merged(self):
        with open(os.path.join(self.out, "merged.txt"), encoding="utf-8") as f:
            return untimed(f.read())

    @unittest.skipUnless(HAVE_PARALLEL, "GNU parallel is not installed")
    def test_merged_shards_equal_the_one_process_sweep(self):
        cases = [
            (["-seed", "7", "-n", "10", "100", "15", "-iterations", "3"], "1", 7),
            # Groups of two sizes, the last one short; "-log" is replaced.
            (["-seed", "3", "-n", "5", "45", "10", "-iterations", "2",
              "-chazelle", "2", "-exponentialLength", "-log", "ignored.txt"],
             "2", 3),
        ]
        for arguments, per_shard, shard_count in cases:
            with self.subTest(arguments=arguments):
                shutil.rmtree(self.out, ignore_errors=True)
                run = self.sweep("--jobs", "4", "--sizes-per-shard", per_shard,
                                 "-o", self.out, "--", *arguments)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.merged(), self.one_process(arguments))
                shards = sorted(name for name in os.listdir(self.out)
                                if name.startswith("shard-"))
                self.assertEqual(len(shards), 2 * shard_count, shards)
                self.assertFalse(os.path.exists("ignored.txt"))

    def test_dry_run_prints_one_runnable_line_per_shard(self):
        run = self.sweep("--dry-run", "-o", self.out, "--", "-seed", "9",
                         "-n", "20", "50", "10", "-iterations", "2",
                         "-queries", "5")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(len(lines), 4)
        self.assertFalse(os.path.exists(self.out), "a dry run makes nothing")
        first = shlex.split(lines[0])
        self.assertEqual(first[0], os.path.abspath(BENCHMARK))
        self.assertIn("-n 20 20 10 -log", lines[0])
        self.assertIn("-strict -quiet", lines[0])
        # Run by hand, as a batch scheduler would, they merge like the tool.
        os.makedirs(self.out)
        for line in lines:
            subprocess.run(shlex.split(line), check=True,
                           stderr=subprocess.DEVNULL)
        merge = self.sweep("--merge-only", "-o", self.out, "--", "-seed", "9",
                           "-n", "20", "50", "10", "-iterations", "2",
                           "-queries", "5")
        self.assertEqual(merge.returncode, 0, merge.stderr)
        self.assertEqual(self.merged(), self.one_process(
            ["-seed", "9", "-n", "20", "50", "10", "-iterations", "2",
             "-queries", "5"]))

        # A missing shard: nothing merged, and no stale merge left.
        os.remove(shlex.split(lines[2])[shlex.split(lines[2]).index("-log") + 1])
        again = self.sweep("--merge-only", "-o", self.out, "--", "-seed", "9",
                           "-n", "20", "50", "10", "-iterations", "2",
                           "-queries", "5")
        self.assertEqual(again.returncode, 1)
        self.assertIn("shard-0003.txt", again.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "merged.txt")))

    @unittest.skipUnless(HAVE_PARALLEL, "GNU parallel is not installed")
    def test_failed_shards_leave_nothing_merged(self):
        # Every shard runs with -strict, which refuses "5x".
        run = self.sweep("-o", self.out, "--", "-seed", "1", "-n", "5", "6",
                         "1", "-iterations", "2", "-queries", "5x")
        self.assertEqual(run.returncode, 1)
        self.assertIn("2 of 2 shards failed", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "merged.txt")))

    @unittest.skipUnless(HAVE_PARALLEL, "GNU parallel is not installed")
    @unittest.skipUnless(shutil.which("taskset"), "taskset is not installed")
    def test_hosts_file_and_pinning_go_to_parallel(self):
        hosts = os.path.join(self.folder, "hosts")
        with open(hosts, "w", encoding="utf-8") as file:
            file.write(":\n")  # GNU parallel's name for this machine
        arguments = ["-seed", "2", "-n", "8", "10", "1", "-iterations", "2"]
        run = self.sweep("--hosts", hosts, "--jobs", "2", "--pin", "-o",
                         self.out, "--", *arguments)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.merged(), self.one_process(arguments))

    def test_wrong_command_lines(self):
        seeded = ["--", "-seed", "1"]
        table = [
            ["-o", self.out, "--", "-n", "1", "2", "1"],  # no -seed
            ["--jobs"],
            ["--jobs", "four", "-o", self.out, *seeded],
            ["--jobs", "0", "-o", self.out, *seeded],
            ["--sizes-per-shard", "1.5", "-o", self.out, *seeded],
            ["--hosts", os.path.join(self.folder, "none"), "-o", self.out,
             *seeded],
            [*seeded],  # no -o
            ["-o"],
            ["--unknown", "-o", self.out, *seeded],
            ["--dry-run", "--merge-only", "-o", self.out, *seeded],
            ["-o", self.out, *seeded, "-seed", "-1"],
            ["-o", self.out, *seeded, "-seed", "4294967296"],
            ["-o", self.out, *seeded, "-n", "1", "2"],
            ["-o", self.out, *seeded, "-n", "1", "9", "0"],
            ["-o", self.out, *seeded, "-n", "1", "9", "x"],
            ["-o", self.out, *seeded, "-bogus"],
            ["-o", self.out, *seeded, "-log", "a\nb"],
        ]
        for arguments in table:
            with self.subTest(arguments=arguments):
                run = self.sweep(*arguments)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertTrue(run.stderr.startswith("run-sweep: "))
                self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_help(self):
        run = self.sweep("--help")
        self.assertEqual(run.returncode, 0)
        for option in ("--jobs", "--hosts", "--dry-run", "--merge-only",
                       "--sizes-per-shard", "-seed"):
            self.assertIn(option, run.stdout)


if __name__ == "__main__":
    unittest.main()
