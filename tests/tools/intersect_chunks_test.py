"""Tests of tools/intersect-chunks: the chunks' joined outputs equal the
one-process output, whatever the number of chunks, with a header and a
gzip A; a missing chunk fails the merge."""

import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "intersect-chunks")
INTERSECT = os.environ.get("STABBING_INTERSECT", os.path.join(
    HERE, "..", "..", "build", "release", "stabbing-intersect"))


def random_bed(seed, records):
    rng = random.Random(seed)
    lines = ["track name=generated\n", "# chrom start end name\n"]
    for k in range(records):
        start = rng.randint(0, 50000)
        lines.append(f"{rng.choice(['chr1', 'chr2', 'chrX'])}\t{start}\t"
                     f"{start + rng.randint(1, 300)}\tr{k}\n")
    return "".join(lines)


class IntersectChunksTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.a = self.write("a.bed", random_bed(1, 4000))
        self.b = self.write("b.bed", random_bed(2, 1500))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        if name.endswith(".gz"):
            with gzip.open(path, "wt", encoding="utf-8") as out:
                out.write(text)
        else:
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        return path

    def tool(self, *arguments):
        return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True,
                              check=False)

    def one_process(self, arguments):
        return subprocess.run([INTERSECT, *arguments], capture_output=True,
                              check=True).stdout

    def chunked(self, arguments, chunks):
        out = os.path.join(self.folder, "chunks")
        split = self.tool("split", "--chunks", str(chunks), "-o", out, "--intersect",
                          INTERSECT, "--", *arguments)
        self.assertEqual(split.returncode, 0, split.stderr)
        commands = split.stdout.decode().splitlines()
        for command in commands:
            subprocess.run(["bash", "-c", command], check=True)
        merged = self.tool("merge", "-o", out)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        return commands, merged.stdout

    def test_joined_chunks_equal_the_one_process_output(self):
        gz = self.write("a.bed.gz", random_bed(1, 4000))
        for a in (self.a, gz):
            for mode in (["-wa", "-wb"], ["-c", "-header"], ["-v"]):
                arguments = ["-a", a, "-b", self.b, *mode]
                expected = self.one_process(arguments)
                for chunks in (1, 3, 16):
                    with self.subTest(a=os.path.basename(a), mode=mode, chunks=chunks):
                        commands, output = self.chunked(arguments, chunks)
                        self.assertEqual(len(commands), chunks)
                        self.assertEqual(output, expected)

    def test_more_chunks_than_lines_gives_one_chunk_a_line(self):
        small = self.write("small.bed", "chr1\t1\t5\tx\nchr1\t3\t9\ty\nchr2\t0\t4\tz\n")
        arguments = ["-a", small, "-b", self.b, "-c"]
        commands, output = self.chunked(arguments, 7)
        self.assertEqual(len(commands), 3)
        self.assertEqual(output, self.one_process(arguments))

    def test_a_missing_chunk_fails_the_merge(self):
        out = os.path.join(self.folder, "chunks")
        split = self.tool("split", "--chunks", "4", "-o", out, "--intersect", INTERSECT,
                          "--", "-a", self.a, "-b", self.b, "-c")
        commands = split.stdout.decode().splitlines()
        for command in commands[:3]:
            subprocess.run(["bash", "-c", command], check=True)
        merged = self.tool("merge", "-o", out)
        self.assertEqual(merged.returncode, 1)
        self.assertIn(b"1 of 4 chunks have no output: out-0004.txt", merged.stderr)
        self.assertEqual(merged.stdout, b"")
        self.assertEqual(self.tool("split", "-o", out, "--", "-b", self.b).returncode, 2)
        self.assertEqual(self.tool("split", "--chunks", "2", "-o", out, "--", "-b",
                                   self.b).returncode, 1)


if __name__ == "__main__":
    unittest.main()
