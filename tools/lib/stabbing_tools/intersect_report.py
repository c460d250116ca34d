"""Checks and times stabbing-intersect against bedtools intersect on real
interval files and writes a Markdown report.

Fetches what the cache lacks (tools/fetch-data) and derives the inputs the
pairs need into CACHE/derived/; per pair checks every output mode against
bedtools' default algorithm (sorted outputs; a difference fails the pair
with the first differing line), then times -c and -wa -wb K times: bedtools
as is and with -sorted on sorted copies, stabbing-intersect on one thread
and on all, wall clock and peak resident size from GNU time. Writes
OUT/intersect.md with a figure per timed mode, the targets met or missed and
the findings written by hand in docs/reports/findings/intersect.md.

Exit status: 0 every pair checked equal, 1 a pair differs or fails (the
report still says so) or the data cannot be fetched, 2 a bad command line.
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

from . import (REPORTS, ROOT, build, datasets, fetch_data, intersect_check,
               parse_report_options, repetitions_option, report_options, write_report)
from .charts import bar_chart, draw, figure_lines
from .datasets import DataError, ManifestError
from .intersect_check import Mismatch
from .machine import Machine
from .text import Target, count, included, made_by, median, table, target_lines

DEFAULT_OUTPUT = os.path.join(ROOT, "build", "intersect-report")
REPORT_NAME = "intersect.md"
FINDINGS = os.path.join(REPORTS, "findings", "intersect.md")
RANDOM_POINTS, QUICK_RECORDS = 100000, 20000
TIMED_MODES = [("c", ["-c"]), ("wa-wb", ["-wa", "-wb"])]
RUNNERS = ["bedtools", "bedtools -sorted", "ours, 1 thread", "ours, all threads"]
# A pair whose A holds at least this many records must meet the threads target.
MANY_RECORDS = 100000
TIME = "/usr/bin/time"  # GNU time, for the peak resident size


class Input:
    """A file of a pair: a dataset as cached (or converted), or derived from
    one: 'points' (random 1-base points over its sequences' spans), 'starts'
    (the first base of each record) or 'chr' (sequence names prefixed)."""

    def __init__(self, dataset, derived=None):
        self.dataset, self.derived = dataset, derived

    def label(self):
        return self.dataset if self.derived is None else f"{self.derived} of {self.dataset}"


class Pair:
    def __init__(self, name, a, b, about, many_overlaps=False):
        self.name, self.a, self.b, self.about = name, a, b, about
        self.many_overlaps = many_overlaps


PAIRS = [
    Pair("snps-in-exons", Input("snps"), Input("refseq-exons-hg19"),
         "800,000 SNPs (1,564 of them zero-length) against the RefSeq exons of hg19"),
    Pair("snps-in-genes", Input("snps"), Input("refseq-genes-hg19"),
         "The same SNPs against RefSeq genes of up to 2.3 Mb"),
    Pair("points-in-exons-hg38", Input("refseq-exons-hg38", "points"),
         Input("refseq-exons-hg38"), "100,000 random points against the exons of hg38"),
    Pair("points-in-genes-hg38", Input("refseq-genes-hg38", "points"),
         Input("refseq-genes-hg38"), "100,000 random points against the genes of hg38"),
    Pair("q500k-starts-in-db500k", Input("bedtools-q500k", "starts"),
         Input("bedtools-db500k"), "The starts of q500K against db500K"),
    Pair("points-in-mouse", Input("mouse-annotation", "points"),
         Input("mouse-annotation"), "100,000 random points against the mouse annotation"),
    Pair("points-in-fly", Input("fly-gff", "points"), Input("fly-gff"),
         "100,000 random points against the fly features (GFF)"),
    Pair("points-in-exome", Input("exome-targets", "points"), Input("exome-targets"),
         "100,000 random points against the exome targets"),
    Pair("q500k-in-db500k", Input("bedtools-q500k"), Input("bedtools-db500k"),
         "bedtools' own 500,000 query intervals against its 500,000-interval database"),
    Pair("exons-in-genes", Input("refseq-exons-hg38"), Input("refseq-genes-hg38"),
         "The RefSeq exons of hg38 against the genes"),
    Pair("mouse-self", Input("mouse-annotation"), Input("mouse-annotation"),
         "The mouse annotation against itself: 1.66 million nested records, "
         "30 million overlaps", many_overlaps=True),
    Pair("fly-self", Input("fly-gff"), Input("fly-gff"),
         "The fly features against themselves (GFF)"),
    Pair("exome-in-exons", Input("exome-targets", "chr"), Input("refseq-exons-hg19"),
         "The exome targets (named 1, 2, ...; read with a chr prefix) against the "
         "exons of hg19"),
]


def extension(path):
    name = path[:-3] if path.endswith(".gz") else path
    return os.path.splitext(name)[1]


def input_path(derived, item, role, quick):
    """The file of a pair's input, deriving it once."""
    path = derived.interval_file(item.dataset)
    if item.derived == "points":
        # The count in the name: a derived file is made again only when its
        # source changes, not when the way to make it does.
        path = derived.derive(f"points-{RANDOM_POINTS}-{item.dataset}.bed", item.dataset,
                              lambda _s, t, p=path: datasets.write_points(
                                  p, t, RANDOM_POINTS, 1),
                              f"{RANDOM_POINTS:,} random 1-base points over the spans of "
                              f"{item.dataset}'s sequences, seed 1")
    elif item.derived == "starts":
        path = derived.derive(f"starts-{item.dataset}.bed", item.dataset,
                              lambda _s, t, p=path: datasets.write_starts(p, t),
                              f"the first base of each record of {item.dataset}")
    elif item.derived == "chr":
        path = derived.derive(f"chr-{item.dataset}{extension(path)}", item.dataset,
                              lambda _s, t, p=path: datasets.write_prefixed(p, t),
                              f"{item.dataset} with 'chr' before each sequence name")
    if quick and role == "a":
        name = f"quick-{os.path.basename(path).removesuffix('.gz')}"
        if not name.endswith((".bed", ".gff", ".gff3", ".gtf")):
            name += ".bed"
        path = derived.derive(name, item.dataset,
                              lambda _s, t, p=path: datasets.every_kth_line(
                                  p, t, QUICK_RECORDS),
                              f"every k-th record of {os.path.basename(path)}, about "
                              f"{QUICK_RECORDS:,}")
    return path


def sorted_copy(derived, path, dataset):
    name = "sorted-" + os.path.basename(path).removesuffix(".gz")
    return derived.derive(name, dataset, lambda _s, t, p=path: datasets.write_sorted(p, t),
                          f"{os.path.basename(path)} sorted by sequence and start")


def shape_of(path):
    """(records, whether one is zero-length) of a file."""
    records, zero = 0, False
    for _sequence, begin, end in datasets.records_of(path):
        records += 1
        zero = zero or begin == end
    return records, zero


# ---------------------------------------------------------------- runs


def measure(command, timeout):
    """(seconds, peak resident bytes) of one run writing to /dev/null. GNU
    time starts the command and reads its peak: a child forked from this
    script would inherit the script's own resident size as its peak."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as peak, \
            open(os.devnull, "wb") as sink:
        started = time.monotonic()
        try:
            done = subprocess.run([TIME, "-f", "%M", "-o", peak.name, *command],
                                  stdout=sink, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, timeout=timeout, check=False)
        except subprocess.TimeoutExpired as error:
            raise Mismatch(f"{shlex.join(command)} still ran after {timeout} s") from error
        seconds = time.monotonic() - started
        if done.returncode != 0:
            message = done.stderr.decode(errors="replace").strip()
            raise Mismatch(f"{shlex.join(command)} failed with status {done.returncode}: "
                           f"{message[-300:]}")
        kilobytes = int(peak.read().split()[-1])
    return seconds, kilobytes * 1024


class Outcome:
    """A pair's checks and timings, or the message it failed with."""

    def __init__(self, pair):
        self.pair = pair
        self.a_records = self.b_records = None
        self.checked = []      # mode names found equal
        self.overlaps = None   # -wa -wb lines
        self.bedtools_option = False
        self.timings = {}      # (mode, runner) -> (median seconds, median peak bytes)
        self.failure = None


def commands(files, sorted_files, mode, intersect, bedtools, own_extra):
    (a, b), (sa, sb) = files, sorted_files
    ours = [intersect, "-a", a, "-b", b, *mode]
    return {"bedtools": [bedtools, "intersect", "-a", a, "-b", b, *mode],
            "bedtools -sorted": [bedtools, "intersect", "-a", sa, "-b", sb, *mode, "-sorted"],
            "ours, 1 thread": [*ours, "--threads", "1", *own_extra],
            "ours, all threads": [*ours, "--threads", "0", *own_extra]}


def run_pair(outcome, derived, tools, work, repetitions, timeout, quick):
    pair = outcome.pair
    intersect, bedtools = tools
    a, b = input_path(derived, pair.a, "a", quick), input_path(derived, pair.b, "b", quick)
    outcome.a_records, a_zero = shape_of(a)
    outcome.b_records, b_zero = shape_of(b)
    sorted_files = (sorted_copy(derived, a, pair.a.dataset),
                    sorted_copy(derived, b, pair.b.dataset))
    # bedtools widens zero-length records; ours leaves them out unless told.
    outcome.bedtools_option = a_zero or b_zero
    own_extra = ["--bedtools"] if outcome.bedtools_option else []
    folder = os.path.join(work, pair.name)
    os.makedirs(folder, exist_ok=True)
    for name, arguments in intersect_check.MODES:
        print(f"intersect-report: {pair.name}: checking {name}", flush=True)
        ours, theirs = intersect_check.check_both(
            intersect, bedtools, a, [b], arguments, folder, name,
            [*own_extra, "--threads", "0"], [], timeout)
        if name == "wa-wb":
            outcome.overlaps = intersect_check.line_count(ours)
        os.remove(ours)
        os.remove(theirs)
        outcome.checked.append(name)
    shutil.rmtree(folder, ignore_errors=True)
    for mode_name, mode in TIMED_MODES:
        runs = {runner: [] for runner in RUNNERS}
        table_ = commands((a, b), sorted_files, mode, intersect, bedtools, own_extra)
        print(f"intersect-report: {pair.name}: timing {mode_name}", flush=True)
        for _ in range(repetitions):
            for runner in RUNNERS:  # interleaved, so that load hits all alike
                runs[runner].append(measure(table_[runner], timeout))
        for runner, values in runs.items():
            outcome.timings[(mode_name, runner)] = (median(v[0] for v in values),
                                                    median(v[1] for v in values))


# ---------------------------------------------------------------- targets


def mode_title(mode):
    return {"c": "-c", "wa-wb": "-wa -wb"}[mode]


def best_bedtools(outcome, mode):
    return min(outcome.timings[(mode, "bedtools")][0],
               outcome.timings[(mode, "bedtools -sorted")][0])


def targets(outcome):
    """One measured pair's targets: one thread at most half of bedtools'
    best (a fifth where the overlaps are many), all threads at most a fifth
    where A holds many records, peak memory at most bedtools' default's."""
    found = []
    one_bound = 0.2 if outcome.pair.many_overlaps else 0.5
    for mode, _arguments in TIMED_MODES:
        best, title = best_bedtools(outcome, mode), mode_title(mode)
        found.append(Target(f"`{title}`: 1 thread ÷ bedtools' best",
                            outcome.timings[(mode, "ours, 1 thread")][0] / best, "≤",
                            one_bound, outcome.pair.name))
        if outcome.a_records >= MANY_RECORDS:
            found.append(Target(f"`{title}`: all threads ÷ bedtools' best",
                                outcome.timings[(mode, "ours, all threads")][0] / best,
                                "≤", 0.2, outcome.pair.name))
        for runner in ("ours, 1 thread", "ours, all threads"):
            memory = (outcome.timings[(mode, runner)][1]
                      / outcome.timings[(mode, "bedtools")][1])
            found.append(Target(f"`{title}`: peak memory, {runner.split(', ')[1]} ÷ "
                                "bedtools' default", memory, "≤", 1.0, outcome.pair.name))
    return found


# ---------------------------------------------------------------- report


def fmt_seconds(value):
    return f"{value:.3f}" if value < 10 else f"{value:.1f}"


def check_lines(outcomes):
    failed = [o for o in outcomes if o.failure]
    lines = ["## Check", "",
             "Each output mode of stabbing-intersect "
             f"({', '.join('`' + ' '.join(a) + '`' if a else 'the default' for _n, a in intersect_check.MODES)}) "
             "against bedtools' default algorithm on the same files, the two outputs "
             "sorted and compared line by line. Pairs whose files hold zero-length records "
             "run stabbing-intersect with `--bedtools`.", ""]
    if failed:
        lines += ["**The check failed**:", ""] + [f"- **{o.pair.name}**: {o.failure}"
                                                  for o in failed] + [""]
    lines += [f"{len(outcomes) - len(failed)} of {len(outcomes)} pairs gave the same lines "
              "as bedtools in every mode.", ""]
    rows = [[o.pair.name, o.pair.a.label(), o.pair.b.label(), count(o.a_records),
             count(o.b_records), count(o.overlaps),
             "**failed**" if o.failure else f"{len(o.checked)} modes equal"
             + (", `--bedtools`" if o.bedtools_option else "")] for o in outcomes]
    return lines + table(["pair", "A", "B", "A records", "B records", "overlaps",
                          "checked"], rows, "lllrrrl") + [""]


def time_lines(measured, mode, figure):
    rows = []
    for o in measured:
        t = {runner: o.timings[(mode, runner)] for runner in RUNNERS}
        best = best_bedtools(o, mode)
        rows.append([o.pair.name, *(fmt_seconds(t[r][0]) for r in RUNNERS),
                     f"{t['ours, 1 thread'][0] / best:.2f}",
                     f"{t['ours, all threads'][0] / best:.2f}",
                     *(f"{t[r][1] / (1 << 20):,.0f}" for r in RUNNERS)])
    lines = [f"## Times, `{mode_title(mode)}`", ""]
    lines += table(["pair", "bedtools s", "bedtools -sorted s", "ours 1 thread s",
                    "ours all threads s", "1 thread ÷ best", "all threads ÷ best",
                    "peak MiB bedtools", "bedtools -sorted", "ours 1 thread", "ours all"],
                   rows, "l" + "r" * 10) + [""]
    return lines + figure_lines(figure, f"{mode_title(mode)}: seconds per pair")


def render(context, outcomes):
    host = context["machine"]
    lines = ["# stabbing-intersect against bedtools intersect", ""]
    lines += made_by(context["command"], context["date"], context["quick"],
                     "about 20,000 records of each A file, one run per tool")
    lines += host.lines([f"{context['bedtools_version']} (Debian's package); \"all "
                         f"threads\" is {host.cores}"])
    lines += ["## How it was measured", "",
              f"Each tool is run {context['repetitions']} times per timed mode, "
              "interleaved; the tables show medians of the wall clock with the output "
              "going to /dev/null, and the peak resident size. *best* is the faster of "
              "bedtools' two ways; below 1 stabbing-intersect is faster.", ""]
    lines += check_lines(outcomes)
    measured = [o for o in outcomes if not o.failure and o.timings]
    for mode, _arguments in TIMED_MODES:
        lines += time_lines(measured, mode, context["figures"].get(mode))
    if measured:
        lines += target_lines([t for o in measured for t in targets(o)])
    lines += included(FINDINGS, "## Findings")
    lines += ["## Data", ""]
    lines += [f"- {name}: `{row['path']}` from {row['package']} {row['version']} "
              f"(SHA-256 `{row['sha256'][:16]}…`)" for name, row in context["data"].items()]
    return lines + context["derived"].lines(skip=["sorted-"])


def bar_figure(outcomes, mode, output, name):
    """Seconds per pair and runner; None or why it was not drawn."""
    measured = [o for o in outcomes if not o.failure and o.timings]
    if not measured:
        return "no pair was measured"
    script = bar_chart(name, f"bedtools intersect and stabbing-intersect, {mode_title(mode)}:"
                       " seconds per pair, lower is faster", "seconds, wall clock",
                       [o.pair.name for o in measured],
                       [(runner, [o.timings[(mode, runner)][0] for o in measured])
                        for runner in RUNNERS], log=True)
    return "no time is positive" if script is None else draw(script, output)


def main(argv):
    parser = report_options("intersect-report", __doc__, DEFAULT_OUTPUT,
                            [p.name for p in PAIRS],
                            "about 20,000 records of each A file and one run per tool")
    repetitions_option(parser, 3, 1, "timed runs per tool and mode")
    parser.add_argument("--intersect", metavar="PATH",
                        help="the stabbing-intersect to run (default: $STABBING_INTERSECT, "
                             "or the release build's, built)")
    parser.add_argument("--bedtools", default="bedtools", metavar="PATH",
                        help="the bedtools to run")
    parser.add_argument("--timeout", type=float, default=1800, metavar="S",
                        help="a run still going after S seconds fails its pair (default 1800)")
    arguments = parse_report_options(parser, argv, 3, 1)
    repetitions = arguments.repetitions
    if arguments.update_docs and (arguments.only or arguments.quick):
        parser.error("--update-docs needs every pair, without --quick")
    for tool, package in ((arguments.bedtools, "bedtools"), (TIME, "time")):
        if shutil.which(tool) is None:
            print(f"intersect-report: {tool} is missing; tools/setup installs {package}",
                  file=sys.stderr)
            return 1
    cache, output = arguments.cache, arguments.output
    if not fetch_data.ensure(cache, arguments.no_fetch, "intersect-report"):
        return 1
    try:
        manifest = datasets.read_manifest(cache)
        intersect = build.executable("stabbing-intersect", arguments.intersect,
                                     "STABBING_INTERSECT", up_to_date=True)
    except (ManifestError, OSError, subprocess.CalledProcessError) as error:
        print(f"intersect-report: {error}", file=sys.stderr)
        return 1
    pairs = [p for p in PAIRS if not arguments.only or p.name in arguments.only]
    derived = datasets.Derived(cache, manifest)
    os.makedirs(output, exist_ok=True)
    work = os.path.join(output, "work")
    version = subprocess.run([arguments.bedtools, "--version"], capture_output=True,
                             text=True, check=False).stdout.strip()
    host = Machine(os.path.dirname(os.path.abspath(intersect)))
    context = {
        "command": shlex.join(["tools/intersect-report", *argv]),
        "date": time.strftime("%Y-%m-%d %H:%M %Z"), "quick": arguments.quick,
        "repetitions": repetitions, "machine": host, "bedtools_version": version,
        "figures": {}, "derived": derived,
        "data": {d: manifest[d] for d in sorted({x for p in pairs
                                                 for x in (p.a.dataset, p.b.dataset)})},
    }
    host.before()
    outcomes = []
    for pair in pairs:
        outcome = Outcome(pair)
        try:
            run_pair(outcome, derived, (intersect, arguments.bedtools), work, repetitions,
                     arguments.timeout, arguments.quick)
        except (Mismatch, DataError, OSError, ValueError, IndexError) as error:
            outcome.failure = str(error)
            print(f"intersect-report: {pair.name} failed: {error}", file=sys.stderr)
        outcomes.append(outcome)
    shutil.rmtree(work, ignore_errors=True)
    host.after()
    for mode, _arguments in TIMED_MODES:
        name = f"intersect-{mode}.png"
        context["figures"][mode] = (name, bar_figure(outcomes, mode, output, name))
    write_report(render(context, outcomes), os.path.join(output, REPORT_NAME),
                 [name for name, problem in context["figures"].values() if problem is None],
                 arguments.update_docs)
    return 1 if any(o.failure for o in outcomes) else 0
