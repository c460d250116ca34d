"""Runs stabbing-intersect and bedtools intersect on the same inputs in every
output mode and checks that they write the same lines (after sorting).

Checks the small hand-made cases of DIR (default tests/data/intersect: one
folder per case with a.* and b*.*, the modes in DIR/modes.tsv), then K rounds
(default 20) of generated BED files: several sequences, some only in one
file, nested, equal, touching and (in some rounds) zero-length records, one
or two -b files, every mode and a random -f, each file as generated and
sorted (bedtools with -sorted then, except with zero-length records, where
its -sorted mode misses overlaps its default mode reports), and each round with A and B swapped.
stabbing-intersect runs with --bedtools, and without it too where no input
holds a zero-length record (the one case where the two differ).

Exit status: 0 all equal, 1 a difference (the first one is printed and the
inputs are kept, in --keep DIR or a temporary folder), 2 a bad command line
or a tool that cannot be run.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

from . import ROOT, intersect_check
from .intersect_check import Mismatch

DEFAULT_CASES = os.path.join(ROOT, "tests", "data", "intersect")
DEFAULT_INTERSECT = os.path.join(ROOT, "build", "release", "stabbing-intersect")


def case_files(folder):
    """(A path, [B paths]) of a case folder."""
    names = sorted(os.listdir(folder))
    a = [os.path.join(folder, n) for n in names if n.startswith("a.")]
    bs = [os.path.join(folder, n) for n in names
          if n.startswith("b") and os.path.isfile(os.path.join(folder, n))]
    if len(a) != 1 or not bs:
        raise Mismatch(f"{folder}: expected one a.* and at least one b*.* file")
    return a[0], bs


def random_bed(rng, path, records, span, sequences, columns, zero_length):
    """Writes a random BED file; returns its lines as [(sequence, start, line)]."""
    rows, previous = [], []
    for k in range(records):
        roll = rng.random()
        if previous and roll < 0.08:
            sequence, start, end = rng.choice(previous)  # an equal record
        elif previous and roll < 0.16:
            sequence, _start, start = rng.choice(previous)  # touching its end
            end = start + rng.randint(1, 30)
        else:
            sequence = rng.choice(sequences)
            start = rng.randint(1, span)
            shape = rng.random()
            if zero_length and shape < 0.12:
                length = 0
            elif shape < 0.3:
                length = 1
            elif shape < 0.9:
                length = rng.randint(1, 40)
            else:
                length = rng.randint(40, span // 4)
            end = start + length
        previous.append((sequence, start, end))
        extra = [f"r{k}", str(rng.randint(0, 1000)), rng.choice("+-")]
        extra += [f"x{k}.{c}" for c in range(columns - 6)]
        fields = [sequence, str(start), str(end)] + extra[:columns - 3]
        rows.append((sequence, start, "\t".join(fields) + "\n"))
    with open(path, "w", encoding="utf-8") as out:
        out.writelines(line for _s, _p, line in rows)
    return rows


def sorted_copy(rows, path):
    with open(path, "w", encoding="utf-8") as out:
        out.writelines(line for _s, _p, line in sorted(rows, key=lambda r: (r[0], r[1])))
    return path


class Checker:
    def __init__(self, intersect, bedtools, folder):
        self.intersect, self.bedtools, self.folder = intersect, bedtools, folder
        self.count = 0

    def check(self, a, bs, arguments, own_too, sorted_input=False):
        """bedtools against ours with --bedtools, and against our own rules
        when own_too."""
        extra = ["-sorted"] if sorted_input else []
        name = f"run{self.count}"
        intersect_check.check_both(self.intersect, self.bedtools, a, bs, arguments,
                                   self.folder, name, ["--bedtools"], extra)
        self.count += 1
        if own_too:
            intersect_check.check_both(self.intersect, self.bedtools, a, bs, arguments,
                                       self.folder, name + "-own", [], extra)
            self.count += 1


def check_cases(checker, cases):
    modes = intersect_check.read_modes(os.path.join(cases, "modes.tsv"))
    for name in sorted(os.listdir(cases)):
        folder = os.path.join(cases, name)
        if not os.path.isdir(folder):
            continue
        a, bs = case_files(folder)
        own_too = not any(intersect_check.has_zero_length(p) for p in [a, *bs])
        for _mode, arguments in modes:
            checker.check(a, bs, arguments, own_too)


def check_random(checker, rounds, seed):
    rng = random.Random(seed)
    for round_ in range(rounds):
        zero_length = round_ % 2 == 1
        span = rng.choice([300, 3000, 100000])
        files = []
        for role, own in (("a", "chrA"), ("b", "chrB"), ("c", "chrC")):
            path = os.path.join(checker.folder, f"round{round_}-{role}.bed")
            rows = random_bed(rng, path, rng.randint(1, 300), span,
                              ["chr1", "chr2", "chr10", own], rng.choice([3, 4, 6, 8]),
                              zero_length)
            files.append((path, sorted_copy(rows, path[:-4] + ".sorted.bed")))
        fraction = ["-f", f"{rng.randint(1, 100) / 100:g}", rng.choice(["-c", "-wa", "-u"])]
        modes = [arguments for _n, arguments in intersect_check.MODES] + [fraction]
        two = round_ % 3 == 0
        for first, second in ((0, 1), (1, 0)):
            for pick, sorted_input in ((0, False), (1, True)):
                a = files[first][pick]
                bs = [files[second][pick]] + ([files[2][pick]] if two else [])
                # bedtools -sorted misses some overlaps of zero-length records
                # that its default mode reports; --bedtools follows the latter.
                for arguments in modes:
                    checker.check(a, bs, arguments, not zero_length,
                                  sorted_input and not zero_length)


def main(argv):
    parser = argparse.ArgumentParser(prog="check-intersect", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--intersect", default=DEFAULT_INTERSECT,
                        help="the stabbing-intersect to check (default: the release build's)")
    parser.add_argument("--bedtools", default="bedtools", help="the bedtools to run")
    parser.add_argument("--cases", default=DEFAULT_CASES, metavar="DIR",
                        help="the hand-made cases (default tests/data/intersect)")
    parser.add_argument("--random", type=int, default=20, metavar="K",
                        help="rounds of generated files (default 20)")
    parser.add_argument("--seed", type=int, default=1, metavar="S",
                        help="seed of the generated files (default 1)")
    parser.add_argument("--keep", metavar="DIR",
                        help="keep the inputs and outputs in DIR")
    arguments = parser.parse_args(argv)
    for tool in (arguments.intersect, arguments.bedtools):
        if shutil.which(tool) is None:
            print(f"check-intersect: cannot run {tool}"
                  + ("; tools/setup installs bedtools" if tool == arguments.bedtools else ""),
                  file=sys.stderr)
            return 2
    version = subprocess.run([arguments.bedtools, "--version"], capture_output=True,
                             text=True, check=False).stdout.strip()
    folder = arguments.keep or tempfile.mkdtemp(prefix="check-intersect-")
    os.makedirs(folder, exist_ok=True)
    checker = Checker(arguments.intersect, arguments.bedtools, folder)
    try:
        check_cases(checker, arguments.cases)
        cases = checker.count
        check_random(checker, arguments.random, arguments.seed)
    except Mismatch as error:
        print(f"check-intersect: {error}\n(inputs and outputs kept in {folder})",
              file=sys.stderr)
        return 1
    if not arguments.keep:
        shutil.rmtree(folder)
    print(f"check-intersect: {checker.count} comparisons with {version} ({cases} on the "
          f"hand-made cases, the rest on {arguments.random} generated rounds), all equal")
    return 0


