"""Checks and times stabbing's merge, subtract, coverage, window and closest
against bedtools (and bedtk where it has the command) on real interval files
and writes a Markdown report.

Fetches what the cache lacks (tools/fetch-data) and derives the inputs the
pairs need into CACHE/derived/, as tools/intersect-report does; per pair and
command first checks ours against bedtools (sorted outputs; a difference
fails that row with the first differing line), then times K runs of each
tool, interleaved: bedtools as is and with -sorted on sorted copies (merge
and closest, which need sorted input, only on those), bedtk when --bedtk
gives its path, and ours on one thread on the files as they are; wall clock
and peak resident size from GNU time. Writes OUT/commands.md with the
targets met or missed and the findings written by hand in
docs/reports/findings/commands.md.

Exit status: 0 every row checked equal, 1 a row differs or fails (the report
still says so) or the data cannot be fetched, 2 a bad command line.
"""

import os
import shlex
import shutil
import subprocess
import sys
import time

from . import (REPORTS, ROOT, build, datasets, fetch_data, intersect_check,
               parse_report_options, repetitions_option, report_options, write_report)
from .datasets import DataError, ManifestError
from .intersect_check import Mismatch
from .intersect_report import Input, Pair, input_path, measure, shape_of, sorted_copy
from .machine import Machine
from .text import Target, count, included, made_by, median, table, target_lines

DEFAULT_OUTPUT = os.path.join(ROOT, "build", "commands-report")
REPORT_NAME = "commands.md"
FINDINGS = os.path.join(REPORTS, "findings", "commands.md")
TIME = "/usr/bin/time"

PAIRS = [
    Pair("q500k-in-db500k", Input("bedtools-q500k"), Input("bedtools-db500k"),
         "bedtools' own 500,000 query intervals against its 500,000-interval database"),
    Pair("points-in-exons-hg38", Input("refseq-exons-hg38", "points"),
         Input("refseq-exons-hg38"), "100,000 random points against the exons of hg38"),
    Pair("exons-in-genes", Input("refseq-exons-hg38"), Input("refseq-genes-hg38"),
         "The RefSeq exons of hg38 against the genes"),
    Pair("mouse-self", Input("mouse-annotation"), Input("mouse-annotation"),
         "The mouse annotation against itself: 1.66 million nested records"),
]


class Timed:
    """A command as the report times it: its name, our arguments (also
    bedtools'), whether bedtools has -sorted (else, when it needs sorted
    input, it runs only on the sorted copies), and bedtk's command line as a
    function of (bedtk, a, b), or None where bedtk has no such command."""

    def __init__(self, name, arguments, has_sorted, needs_sorted, bedtk=None):
        self.name, self.arguments = name, arguments
        self.has_sorted, self.needs_sorted, self.bedtk = has_sorted, needs_sorted, bedtk

    def title(self):
        return " ".join([self.name, *self.arguments])

    def files(self, a, b):
        return ["-i", a] if self.name == "merge" else ["-a", a, "-b", b]


COMMANDS = [
    Timed("merge", [], False, True, lambda t, a, _b: [t, "merge", a]),
    Timed("subtract", [], True, False, lambda t, a, b: [t, "sub", a, b]),
    Timed("coverage", [], True, False, lambda t, a, b: [t, "cov", b, a]),
    Timed("window", ["-u"], False, False, lambda t, a, b: [t, "flt", "-w", "1000", b, a]),
    Timed("closest", ["-d", "-t", "first"], False, True),
]
RUNNERS = ["bedtools", "bedtools -sorted", "bedtk", "ours, 1 thread"]


class Row:
    """One pair and command: what was checked and timed, or why it failed."""

    def __init__(self, pair, command):
        self.pair, self.command = pair, command
        self.lines = None
        self.timings = {}  # runner -> (median seconds, median peak bytes)
        self.failure = None


def runner_commands(command, files, sorted_files, stabbing, bedtools, bedtk):
    (a, b), (sa, sb) = files, sorted_files
    runs = {}
    if not command.needs_sorted:
        runs["bedtools"] = [bedtools, command.name, *command.files(a, b), *command.arguments]
    if command.has_sorted or command.needs_sorted:
        runs["bedtools -sorted"] = [bedtools, command.name, *command.files(sa, sb),
                                    *command.arguments, *(["-sorted"] if command.has_sorted
                                                          else [])]
    if bedtk and command.bedtk:
        runs["bedtk"] = command.bedtk(bedtk, a, b)
    # merge runs on one thread whatever it is told; the others are told.
    runs["ours, 1 thread"] = [stabbing, command.name, *command.files(a, b),
                              *command.arguments,
                              *([] if command.name == "merge" else ["--threads", "1"])]
    return runs


def check_row(row, runs, folder, timeout):
    """Ours against bedtools' first way, as sorted lines."""
    reference = runs.get("bedtools") or runs["bedtools -sorted"]
    ours, theirs = os.path.join(folder, "ours"), os.path.join(folder, "bedtools")
    intersect_check.run_sorted(reference, theirs, timeout)
    intersect_check.run_sorted(runs["ours, 1 thread"], ours, timeout)
    if subprocess.run(["cmp", "-s", ours, theirs], check=False).returncode:
        number, mine, other = intersect_check.first_difference(ours, theirs)
        raise Mismatch(f"{shlex.join(runs['ours, 1 thread'])} against "
                       f"{shlex.join(reference)}: sorted line {number} differs: ours "
                       f"{mine!r}, bedtools {other!r}")
    row.lines = intersect_check.line_count(ours)
    os.remove(ours)
    os.remove(theirs)


def run_pair(pair, commands, derived, tools, work, repetitions, timeout, quick):
    stabbing, bedtools, bedtk = tools
    a, b = input_path(derived, pair.a, "a", quick), input_path(derived, pair.b, "b", quick)
    records = (shape_of(a)[0], shape_of(b)[0])
    sorted_files = (sorted_copy(derived, a, pair.a.dataset),
                    sorted_copy(derived, b, pair.b.dataset))
    folder = os.path.join(work, pair.name)
    os.makedirs(folder, exist_ok=True)
    rows = []
    for command in commands:
        row = Row(pair, command)
        rows.append(row)
        runs = runner_commands(command, (a, b), sorted_files, stabbing, bedtools, bedtk)
        try:
            print(f"commands-report: {pair.name}: checking {command.title()}", flush=True)
            check_row(row, runs, folder, timeout)
            print(f"commands-report: {pair.name}: timing {command.title()}", flush=True)
            times = {runner: [] for runner in runs}
            for _ in range(repetitions):
                for runner, line in runs.items():  # interleaved: load hits all alike
                    times[runner].append(measure(line, timeout))
            row.timings = {runner: (median(v[0] for v in values), median(v[1] for v in values))
                           for runner, values in times.items()}
        except (Mismatch, OSError, ValueError, IndexError) as error:
            row.failure = str(error)
            print(f"commands-report: {pair.name}: {command.title()} failed: {error}",
                  file=sys.stderr)
    shutil.rmtree(folder, ignore_errors=True)
    return records, rows


def best_other(row):
    """The fastest of bedtools' ways and bedtk's."""
    return min(t[0] for runner, t in row.timings.items() if runner != "ours, 1 thread")


def reference_peak(row):
    """bedtools' peak: its default way's, or its only way's."""
    return (row.timings.get("bedtools") or row.timings["bedtools -sorted"])[1]


def targets(row):
    ours = row.timings["ours, 1 thread"]
    where = f"{row.pair.name}, {row.command.title()}"
    return [Target("1 thread ÷ fastest of bedtools and bedtk", ours[0] / best_other(row), "≤",
                   0.5, where),
            Target("peak memory ÷ bedtools'", ours[1] / reference_peak(row), "≤", 1.0, where)]


def fmt_seconds(value):
    return f"{value:.3f}" if value < 10 else f"{value:.1f}"


def cell(row, runner, index, scale=1.0):
    timing = row.timings.get(runner)
    if timing is None:
        return "–"
    return fmt_seconds(timing[0]) if index == 0 else f"{timing[1] / scale:,.0f}"


def render(context, pairs, rows):
    host = context["machine"]
    lines = ["# stabbing's merge, subtract, coverage, window and closest against "
             "bedtools and bedtk", ""]
    lines += made_by(context["command"], context["date"], context["quick"],
                     "about 20,000 records of each A file, one run per tool")
    lines += host.lines([f"{context['bedtools_version']} (Debian's package)"
                         + (f"; bedtk {context['bedtk_version']} built from its source with "
                            "its Makefile" if context["bedtk_version"] else
                            "; bedtk not given (--bedtk), its columns are empty")])
    lines += ["## How it was measured", "",
              f"Each tool runs {context['repetitions']} times per row, interleaved; the "
              "tables show medians of the wall clock with the output going to /dev/null, "
              "and of the peak resident size. bedtools runs on the files as they are and "
              "with `-sorted` on copies sorted by sequence and start; merge and closest, "
              "which need sorted input, run only on those. Ours always reads the files as "
              "they are, on one thread. bedtk's commands are the nearest it has: `merge`, "
              "`sub`, `cov` (its own columns) and `flt -w 1000` for `window -u`; it has no "
              "closest. *fastest* is the fastest of all but ours; below 1 ours is faster.",
              ""]
    lines += ["## Pairs", ""]
    lines += table(["pair", "A", "B", "A records", "B records", "about"],
                   [[p.name, p.a.label(), p.b.label(), count(r[0]), count(r[1]), p.about]
                    for p, r in pairs], "lllrrl") + [""]
    failed = [r for r in rows if r.failure]
    lines += ["## Check", "",
              "Every row's output of ours against bedtools' (its default way where it has "
              "one), the two sorted and compared line by line, before it is timed.", ""]
    if failed:
        lines += ["**The check failed**:", ""] + [
            f"- **{r.pair.name}, {r.command.title()}**: {r.failure}" for r in failed] + [""]
    lines += [f"{len(rows) - len(failed)} of {len(rows)} rows gave the same lines as "
              "bedtools.", ""]
    measured = [r for r in rows if not r.failure and r.timings]
    for command in context["commands"]:
        these = [r for r in measured if r.command is command]
        if not these:
            continue
        lines += [f"## `{command.title()}`", ""]
        lines += table(["pair", "lines", *(f"{r} s" for r in RUNNERS), "ours ÷ fastest",
                        *(f"peak MiB {r}" for r in RUNNERS)],
                       [[r.pair.name, count(r.lines), *(cell(r, x, 0) for x in RUNNERS),
                         f"{r.timings['ours, 1 thread'][0] / best_other(r):.2f}",
                         *(cell(r, x, 1, 1 << 20) for x in RUNNERS)] for r in these],
                       "lr" + "r" * (2 * len(RUNNERS) + 1)) + [""]
    if measured:
        lines += target_lines([t for r in measured for t in targets(r)])
    lines += included(FINDINGS, "## Findings")
    lines += ["## Data", ""]
    lines += [f"- {name}: `{row['path']}` from {row['package']} {row['version']} "
              f"(SHA-256 `{row['sha256'][:16]}…`)" for name, row in context["data"].items()]
    return lines + context["derived"].lines(skip=["sorted-"])


def main(argv):
    parser = report_options("commands-report", __doc__, DEFAULT_OUTPUT,
                            [p.name for p in PAIRS],
                            "about 20,000 records of each A file and one run per tool")
    repetitions_option(parser, 3, 1, "timed runs per tool and row")
    parser.add_argument("--stabbing", metavar="PATH",
                        help="the stabbing command to run (default: $STABBING_COMMAND, "
                             "or the release build's, built)")
    parser.add_argument("--bedtools", default="bedtools", metavar="PATH",
                        help="the bedtools to run")
    parser.add_argument("--bedtk", metavar="PATH",
                        help="a bedtk built from its source (its rows are left out without)")
    parser.add_argument("--command", action="append", default=[],
                        choices=[c.name for c in COMMANDS],
                        help="time only this command (repeatable; default all)")
    parser.add_argument("--timeout", type=float, default=1800, metavar="S",
                        help="a run still going after S seconds fails its row (default 1800)")
    arguments = parse_report_options(parser, argv, 3, 1)
    if arguments.update_docs and (arguments.only or arguments.quick or arguments.command):
        parser.error("--update-docs needs every pair and command, without --quick")
    for tool, package in ((arguments.bedtools, "bedtools"), (TIME, "time")):
        if shutil.which(tool) is None:
            print(f"commands-report: {tool} is missing; tools/setup installs {package}",
                  file=sys.stderr)
            return 1
    if arguments.bedtk and shutil.which(arguments.bedtk) is None:
        print(f"commands-report: cannot run {arguments.bedtk}", file=sys.stderr)
        return 2
    cache, output = arguments.cache, arguments.output
    if not fetch_data.ensure(cache, arguments.no_fetch, "commands-report"):
        return 1
    try:
        manifest = datasets.read_manifest(cache)
        stabbing = build.executable("stabbing", arguments.stabbing, "STABBING_COMMAND",
                                    up_to_date=True)
    except (ManifestError, OSError, subprocess.CalledProcessError) as error:
        print(f"commands-report: {error}", file=sys.stderr)
        return 1
    pairs = [p for p in PAIRS if not arguments.only or p.name in arguments.only]
    commands = [c for c in COMMANDS if not arguments.command or c.name in arguments.command]
    derived = datasets.Derived(cache, manifest)
    os.makedirs(output, exist_ok=True)
    work = os.path.join(output, "work")
    version = subprocess.run([arguments.bedtools, "--version"], capture_output=True,
                             text=True, check=False).stdout.strip()
    bedtk_version = None
    if arguments.bedtk:
        bedtk_version = subprocess.run([arguments.bedtk, "version"], capture_output=True,
                                       text=True, check=False).stdout.strip()
    host = Machine(os.path.dirname(os.path.abspath(stabbing)))
    context = {
        "command": shlex.join(["tools/commands-report", *argv]),
        "date": time.strftime("%Y-%m-%d %H:%M %Z"), "quick": arguments.quick,
        "repetitions": arguments.repetitions, "machine": host, "bedtools_version": version,
        "bedtk_version": bedtk_version, "derived": derived, "commands": commands,
        "data": {d: manifest[d] for d in sorted({x for p in pairs
                                                 for x in (p.a.dataset, p.b.dataset)})},
    }
    host.before()
    measured_pairs, rows = [], []
    for pair in pairs:
        try:
            records, pair_rows = run_pair(pair, commands, derived,
                                          (stabbing, arguments.bedtools, arguments.bedtk),
                                          work, arguments.repetitions, arguments.timeout,
                                          arguments.quick)
        except (DataError, OSError) as error:
            print(f"commands-report: {pair.name} failed: {error}", file=sys.stderr)
            failed = []
            for command in commands:
                row = Row(pair, command)
                row.failure = str(error)
                failed.append(row)
            records, pair_rows = (None, None), failed
        measured_pairs.append((pair, records))
        rows += pair_rows
    shutil.rmtree(work, ignore_errors=True)
    host.after()
    write_report(render(context, measured_pairs, rows), os.path.join(output, REPORT_NAME),
                 [], arguments.update_docs)
    return 1 if any(r.failure for r in rows) else 0
