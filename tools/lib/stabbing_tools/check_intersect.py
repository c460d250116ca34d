"""Runs stabbing-intersect and bedtools intersect on the same inputs in every
output mode and checks that they write the same lines: sorted lines where
bedtools' order is its index's, the bytes as written on sorted files.

Checks the small hand-made cases of DIR (default tests/data/intersect: one
folder per case with a.* and b*.*, the modes in DIR/modes.tsv), then K rounds
(default 20) of generated files: BED of 3 to 12 columns (BED12 with blocks
for -split) and VCF with symbolic alleles, several sequences, some only in
one file, nested, equal, touching and (in some rounds) zero-length records,
one or two -b files, every mode with random -f and -F, -r, -e, strands,
-names, -C and -sortout. Each file comes as generated and sorted; on sorted
files bedtools -sorted's bytes must equal stabbing-intersect's, with
-sorted and without (except with zero-length records, where bedtools'
-sorted mode misses overlaps its default mode reports); each round also
runs with A and B swapped. stabbing-intersect runs with --bedtools, and
without it too where no input holds a zero-length record (the one case
where the two differ).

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


def blocks_of(rng, start, end):
    """BED12's columns 10 to 12 for [start, end): blocks from both ends."""
    length = end - start
    if length < 3 or rng.random() < 0.3:
        return ["1", f"{length},", "0,"]
    first = rng.randint(1, length // 2)
    last = rng.randint(1, length - first - 1) if length - first > 1 else 1
    return ["2", f"{first},{last},", f"0,{length - last},"]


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
        extra = [f"r{k}", str(rng.randint(0, 1000)), rng.choice("++--.")]
        if columns == 12:
            extra += [str(start), str(end), "0"] + blocks_of(rng, start, end)
        else:
            extra += [f"x{k}.{c}" for c in range(columns - 6)]
        fields = [sequence, str(start), str(end)] + extra[:columns - 3]
        rows.append((sequence, start, "\t".join(fields) + "\n"))
    with open(path, "w", encoding="utf-8") as out:
        out.writelines(line for _s, _p, line in rows)
    return rows


def random_vcf(rng, path, records, span, sequences, insertions):
    """Writes a random VCF file; returns its lines as random_bed does."""
    rows = []
    for k in range(records):
        sequence, position = rng.choice(sequences), rng.randint(1, span)
        roll = rng.random()
        if roll < 0.1:
            ref, alt, info = "N", "<DEL>", f"SVTYPE=DEL;SVLEN=-{rng.randint(1, 60)}"
        elif roll < 0.2:
            ref, alt, info = "N", "<DUP>", f"END={position + rng.randint(0, 60)};SVLEN=9"
        elif roll < 0.25 and insertions:
            ref, alt, info = "N", "<INS>", "SVLEN=30"
        else:
            ref = "".join(rng.choice("ACGT") for _ in range(rng.randint(1, 5)))
            alt, info = rng.choice(["A", "AC", "G,T"]), "."
        fields = [sequence, str(position), f"v{k}", ref, alt, "50", "PASS", info]
        rows.append((sequence, position, "\t".join(fields) + "\n"))
    with open(path, "w", encoding="utf-8") as out:
        out.write(VCF_HEADER)
        out.writelines(line for _s, _p, line in rows)
    return rows


VCF_HEADER = ("##fileformat=VCFv4.2\n"
              "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n")


def sorted_copy(rows, path):
    with open(path, "w", encoding="utf-8") as out:
        if path.endswith(".vcf"):
            out.write(VCF_HEADER)
        out.writelines(line for _s, _p, line in sorted(rows, key=lambda r: (r[0], r[1])))
    return path


def option_modes(rng, two, split, strands):
    """The options beyond the plain modes, each with a random fraction;
    strands only where the files have them (bedtools refuses -s on VCF)."""
    def fraction():
        return f"{rng.randint(1, 100) / 100:g}"
    modes = [["-s", "-wa", "-wb"], ["-S", "-c"], ["-wo"], ["-wao"], ["-loj"],
             ["-s", "-wao"], ["-F", fraction(), "-wo"], ["-f", fraction(), "-r", "-u"],
             ["-f", fraction(), "-F", fraction(), "-e", "-wa", "-wb"],
             ["-f", fraction(), "-F", fraction(), "-c"], ["-sortout", "-wb"]]
    if two:
        modes += [["-C"], ["-names", "x", "y", "-wb"], ["-filenames", "-loj"],
                  ["-C", "-s", "-names", "p", "q"]]
    if split:
        # bedtools decides -f under -split from all of a record's overlaps
        # at once (see docs/command-line.md): fractions stay out.
        modes += [["-split"], ["-split", "-wo"], ["-split", "-c"], ["-split", "-wb", "-s"]]
    if not strands:
        modes = [m for m in modes if "-s" not in m and "-S" not in m]
    return rng.sample(modes, min(len(modes), 8))


class Checker:
    def __init__(self, intersect, bedtools, folder):
        self.intersect, self.bedtools, self.folder = intersect, bedtools, folder
        self.count = 0

    def check(self, a, bs, arguments, own_too, sorted_input=False):
        """bedtools against ours with --bedtools, and against our own rules
        when own_too; on sorted input bedtools -sorted's bytes against ours,
        with -sorted and without."""
        runs = [([], [], False)]
        if sorted_input:
            runs = [(["-sorted"], ["-sorted"], True), ([], ["-sorted"], True)]
        for ours, theirs, exact in runs:
            for own in ([False, True] if own_too else [False]):
                name = f"run{self.count}" + ("-own" if own else "")
                intersect_check.check_both(
                    self.intersect, self.bedtools, a, bs, arguments, self.folder, name,
                    ours + ([] if own else ["--bedtools"]), theirs, exact=exact)
                self.count += 1


def check_cases(checker, cases):
    modes = intersect_check.read_modes(os.path.join(cases, "modes.tsv"))
    for name in sorted(os.listdir(cases)):
        folder = os.path.join(cases, name)
        if not os.path.isdir(folder):
            continue
        a, bs = case_files(folder)
        own_too = not any(intersect_check.has_zero_length(p) for p in [a, *bs])
        # A case leaves out the modes bedtools refuses for it (-s on VCF),
        # and its expected-bedtools folder those it answers by no rule.
        answers = "expected" if own_too else "expected-bedtools"
        for mode, arguments in modes:
            if os.path.exists(os.path.join(folder, answers, mode + ".txt")):
                checker.check(a, bs, arguments, own_too)


def check_random(checker, rounds, seed):
    rng = random.Random(seed)
    for round_ in range(rounds):
        zero_length = round_ % 2 == 1
        # Every fourth round one file is VCF, every fourth another BED12.
        vcf = round_ % 4 == 2
        split = round_ % 4 == 0
        span = rng.choice([300, 3000, 100000])
        files = []
        for role, own in (("a", "chrA"), ("b", "chrB"), ("c", "chrC")):
            sequences = ["chr1", "chr2", "chr10", own]
            if vcf and role == "b":
                path = os.path.join(checker.folder, f"round{round_}-{role}.vcf")
                rows = random_vcf(rng, path, rng.randint(1, 300), span, sequences,
                                  zero_length)
                files.append((path, sorted_copy(rows, path[:-4] + ".sorted.vcf")))
                continue
            path = os.path.join(checker.folder, f"round{round_}-{role}.bed")
            columns = 12 if split and role != "c" else rng.choice([3, 4, 6, 8])
            rows = random_bed(rng, path, rng.randint(1, 300), span, sequences, columns,
                              zero_length)
            files.append((path, sorted_copy(rows, path[:-4] + ".sorted.bed")))
        fraction = ["-f", f"{rng.randint(1, 100) / 100:g}", rng.choice(["-c", "-wa", "-u"])]
        two = round_ % 3 == 0
        extra = option_modes(rng, two, split, not vcf)
        if zero_length:
            # bedtools writes overlaps of zero-length records as -1 or -2,
            # by no rule found; the bases shared, 0, are written here.
            extra = [m for m in extra if "-wo" not in m and "-wao" not in m]
        modes = ([arguments for _n, arguments in intersect_check.MODES] + [fraction]
                 + extra)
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


