"""Runs stabbing's merge, subtract, coverage, window and closest and the
bedtools commands of the same names on the same inputs and checks that
they write the same lines (after sorting).

Checks the small hand-made cases of DIR (default tests/data: a folder per
command, in it a folder per case with a.* and b*.* and the command's
arguments in DIR/COMMAND/modes.tsv), then K rounds (default 20) of
generated BED6 files: several sequences, some only in one file, nested,
equal, touching and (in some rounds) zero-length records on both strands,
in every mode of the table below with A and B swapped. bedtools gets copies
sorted by sequence and start where it needs them (merge, closest); ours
always gets the files as generated, unsorted.

Exit status: 0 all equal, 1 a difference (the first one is printed and the
inputs are kept, in --keep DIR or a temporary folder), 2 a bad command line
or a tool that cannot be run.
"""

import argparse
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

from . import ROOT, intersect_check
from .check_intersect import random_bed, sorted_copy
from .intersect_check import Mismatch

DEFAULT_CASES = os.path.join(ROOT, "tests", "data")
DEFAULT_STABBING = os.path.join(ROOT, "build", "release", "stabbing")


class Command:
    """A command: whether it reads one file (-i) or -a and -b, whether
    bedtools needs it sorted, the modes of the generated rounds (with one -b
    file, and with several), whether it runs on the rounds with zero-length
    records, and modes run only on the rounds without."""

    def __init__(self, name, single=False, needs_sorted=False, modes=(), several=(),
                 zero_length=True, without_zero_length=()):
        self.name, self.single, self.needs_sorted = name, single, needs_sorted
        self.zero_length = zero_length
        self.without_zero_length = [m.split() for m in without_zero_length]
        self.modes, self.several = [m.split() for m in modes], [m.split() for m in several]

    def arguments(self, a, bs):
        if self.single:
            return ["-i", a]
        return ["-a", a, "-b", *bs]


MERGE_OPERATIONS = ("sum,count,count_distinct,distinct,collapse,min,max,mean,median,"
                    "mode,antimode,absmin,absmax,stdev,sstdev,first,last,distinct_only,"
                    "distinct_sort_num")
COMMANDS = [
    Command("merge", single=True, needs_sorted=True, modes=[
        "", "-d 10", "-d -3", "-d -1", "-S -", "-S +", f"-c 5 -o {MERGE_OPERATIONS}",
        "-c 4,5,6 -o distinct,sum,collapse", "-d 20 -c 5 -o mean -prec 3",
        "-c 4 -o collapse -delim |"],
        # With -s, bedtools starts a merged interval where a zero-length
        # record of the other strand, widened, started.
        without_zero_length=["-s", "-s -c 6,2 -o distinct,count"]),
    Command("subtract", modes=[
        "", "-A", "-f 0.5", "-f 0.3 -N", "-f 0.2 -A", "-F 0.5", "-f 0.2 -r", "-s", "-S",
        "-s -A", "-S -f 0.1"], several=["", "-A", "-f 0.4 -N"]),
    Command("coverage", modes=[
        "", "-counts", "-s", "-S", "-f 0.5", "-F 0.3", "-f 0.2 -r", "-hist", "-s -hist", "-d",
        "-S -counts -f 0.1"], several=["", "-hist", "-counts"]),
    Command("window", modes=[
        "", "-w 10", "-w 0", "-l 5 -r 20", "-l 5 -r 20 -sw", "-l 0 -r 30 -sw", "-sm", "-Sm -w 50",
        "-u -w 5", "-v -w 5", "-c -w 30", "-c -sm -l 3 -r 7 -sw"]),
    Command("closest", needs_sorted=True, modes=[
        "", "-d", "-d -io", "-D ref", "-D a", "-D b", "-D ref -iu", "-D ref -id", "-D a -iu",
        "-D b -id", "-D a -io -iu", "-k 3 -d", "-k 2 -t first -d", "-k 3 -t last -D a", "-t first",
        "-t last -d", "-s -d", "-S -D b", "-s -k 2 -d -io"],
        several=["-d", "-mdb each -d", "-mdb all -d", "-mdb all -k 2 -d", "-names x y -d",
                 "-names p q -D ref", "-mdb all -t first -d"],
        # bedtools' sweep over sorted B takes a widened zero-length record
        # [p - 1, p + 1) as starting at p: with -k, the ties among such
        # records depend on what lies between them in the file.
        zero_length=False),
]
BY_NAME = {c.name: c for c in COMMANDS}


def sorted_file(path, folder):
    """A copy of path sorted by sequence and start (stable), for bedtools."""
    with open(path, encoding="utf-8") as lines:
        rows = []
        for line in lines:
            fields = line.split("\t")
            records = len(fields) >= 3 and not line.startswith(("#", "track", "browser"))
            start = int(fields[3] if path.endswith((".gff", ".gtf")) else fields[1]) \
                if records else -1
            rows.append((fields[0] if records else "", start, line))
    target = os.path.join(folder, "sorted-" + os.path.basename(os.path.dirname(path))
                          + "-" + os.path.basename(path))
    return sorted_copy(rows, target)


class Checker:
    def __init__(self, stabbing, bedtools, folder):
        self.stabbing, self.bedtools, self.folder = stabbing, bedtools, folder
        self.count = 0

    def check(self, command, a, bs, arguments, sorted_files=None):
        """Ours on (a, bs), bedtools on sorted_files ((a, bs) sorted) when
        the command needs them."""
        name = f"run{self.count}"
        self.count += 1
        ours_out = os.path.join(self.folder, name + ".ours")
        theirs_out = os.path.join(self.folder, name + ".bedtools")
        sa, sbs = sorted_files if command.needs_sorted and sorted_files else (a, bs)
        bed_command = [self.bedtools, command.name, *command.arguments(sa, sbs), *arguments]
        own_command = [self.stabbing, command.name, *command.arguments(a, bs), *arguments]
        intersect_check.run_sorted(bed_command, theirs_out)
        intersect_check.run_sorted(own_command, ours_out)
        if subprocess.run(["cmp", "-s", ours_out, theirs_out], check=False).returncode:
            number, mine, other = intersect_check.first_difference(ours_out, theirs_out)
            raise Mismatch(f"{shlex.join(own_command)} against {shlex.join(bed_command)}: "
                           f"sorted line {number} differs: ours {mine!r}, bedtools {other!r}")
        os.remove(ours_out)
        os.remove(theirs_out)


def check_cases(checker, cases, commands):
    for command in commands:
        folder = os.path.join(cases, command.name)
        if not os.path.isdir(folder):
            raise Mismatch(f"{folder}: no hand-made cases for {command.name}")
        modes = intersect_check.read_modes(os.path.join(folder, "modes.tsv"))
        for case in sorted(os.listdir(folder)):
            path = os.path.join(folder, case)
            if not os.path.isdir(path):
                continue
            names = sorted(os.listdir(path))
            a = [os.path.join(path, n) for n in names if n.startswith("a.")][0]
            bs = [os.path.join(path, n) for n in names
                  if n.startswith("b") and os.path.isfile(os.path.join(path, n))]
            sorted_files = (sorted_file(a, checker.folder),
                            [sorted_file(b, checker.folder) for b in bs])
            for _mode, arguments in modes:
                checker.check(command, a, bs, arguments, sorted_files)


def check_random(checker, rounds, seed, commands):
    rng = random.Random(seed)
    for round_ in range(rounds):
        zero_length = round_ % 2 == 1
        span = rng.choice([300, 3000, 100000])
        files = []
        for role, own in (("a", "chrA"), ("b", "chrB"), ("c", "chrC")):
            path = os.path.join(checker.folder, f"round{round_}-{role}.bed")
            rows = random_bed(rng, path, rng.randint(1, 200), span,
                              ["chr1", "chr2", "chr10", own], 6, zero_length)
            files.append((path, sorted_copy(rows, path[:-4] + ".sorted.bed")))
        for command in commands:
            if zero_length and not command.zero_length:
                continue
            for first, second in ((0, 1), (1, 0)):
                a, sa = files[first]
                b, sb = files[second]
                for arguments in command.modes + ([] if zero_length
                                                  else command.without_zero_length):
                    checker.check(command, a, [b], arguments, (sa, [sb]))
                c, sc = files[2]
                for arguments in command.several:
                    checker.check(command, a, [b, c], arguments, (sa, [sb, sc]))


def main(argv):
    parser = argparse.ArgumentParser(prog="check-commands", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stabbing", default=DEFAULT_STABBING,
                        help="the stabbing command to check (default: the release build's)")
    parser.add_argument("--bedtools", default="bedtools", help="the bedtools to run")
    parser.add_argument("--command", action="append", choices=list(BY_NAME), default=[],
                        help="check only this command (repeatable; default all)")
    parser.add_argument("--cases", default=DEFAULT_CASES, metavar="DIR",
                        help="the hand-made cases (default tests/data)")
    parser.add_argument("--random", type=int, default=20, metavar="K",
                        help="rounds of generated files (default 20)")
    parser.add_argument("--seed", type=int, default=1, metavar="S",
                        help="seed of the generated files (default 1)")
    parser.add_argument("--keep", metavar="DIR", help="keep the inputs and outputs in DIR")
    arguments = parser.parse_args(argv)
    for tool in (arguments.stabbing, arguments.bedtools):
        if shutil.which(tool) is None:
            print(f"check-commands: cannot run {tool}"
                  + ("; tools/setup installs bedtools" if tool == arguments.bedtools else ""),
                  file=sys.stderr)
            return 2
    commands = [BY_NAME[n] for n in arguments.command] or COMMANDS
    version = subprocess.run([arguments.bedtools, "--version"], capture_output=True,
                             text=True, check=False).stdout.strip()
    folder = arguments.keep or tempfile.mkdtemp(prefix="check-commands-")
    os.makedirs(folder, exist_ok=True)
    checker = Checker(arguments.stabbing, arguments.bedtools, folder)
    try:
        check_cases(checker, arguments.cases, commands)
        cases = checker.count
        check_random(checker, arguments.random, arguments.seed, commands)
    except Mismatch as error:
        print(f"check-commands: {error}\n(inputs and outputs kept in {folder})",
              file=sys.stderr)
        return 1
    if not arguments.keep:
        shutil.rmtree(folder)
    print(f"check-commands: {checker.count} comparisons of "
          f"{', '.join(c.name for c in commands)} with {version} ({cases} on the "
          f"hand-made cases, the rest on {arguments.random} generated rounds), all equal")
    return 0
