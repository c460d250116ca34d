"""Checks and times stabbing-intersect against the fastest intersect tools on
real interval files and writes a Markdown report.

Fetches what the cache lacks (tools/fetch-data) and derives the inputs the
pairs need into CACHE/derived/; per pair checks every output mode against
bedtools' default algorithm (sorted outputs; a difference fails the pair
with the first differing line), then times -c, -u and -wa -wb K times each,
interleaved: bedtools as is and with -sorted on sorted copies, bedops on
copies sorted by its sort-bed (the sort timed apart), bedtk when --bedtk
names it, and stabbing-intersect on 1, 4 and all threads and with -sorted on
the sorted copies; wall clock and peak resident size from GNU time. Then one
more run of stabbing-intersect per mode with --timings tells where its time
goes. Writes OUT/intersect.md with a figure per timed mode, the targets met
or missed and the findings written by hand in
docs/reports/findings/intersect.md.

Exit status: 0 every pair checked equal, 1 a pair differs or fails (the
report still says so) or the data cannot be fetched, 2 a bad command line.
"""

import os
import re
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
from .text import DASH, Target, count, included, made_by, median, table, target_lines

DEFAULT_OUTPUT = os.path.join(ROOT, "build", "intersect-report")
REPORT_NAME = "intersect.md"
FINDINGS = os.path.join(REPORTS, "findings", "intersect.md")
RANDOM_POINTS, QUICK_RECORDS = 100000, 20000
TIMED_MODES = [("c", ["-c"]), ("u", ["-u"]), ("wa-wb", ["-wa", "-wb"])]
OURS_1, OURS_4, OURS_ALL, OURS_SORTED = ("ours, 1 thread", "ours, 4 threads",
                                         "ours, all threads", "ours -sorted")
PEERS = ["bedtools", "bedtools -sorted", "bedops", "bedtk"]
RUNNERS = PEERS + [OURS_1, OURS_4, OURS_ALL, OURS_SORTED]
TIME = "/usr/bin/time"  # GNU time, for the peak resident size
# The targets' bounds: one thread against the fastest other tool; four and
# all threads against one on the pairs made for it; peak memory with -sorted
# against the leanest tool, and without against B's lines and bytes a record.
ONE_THREAD_BOUND, FOUR_THREADS_BOUND, ALL_THREADS_BOUND = 0.5, 3.5, 8.0
# Another tool's run longer than SLOW_RUN seconds is not repeated; one
# longer than PEER_TIMEOUT is ended.
SLOW_RUN, PEER_TIMEOUT = 30, 300
SORTED_MEMORY_BOUND, BYTES_PER_RECORD = 2.0, 40


class Input:
    """A file of a pair: a dataset as cached (or converted), or derived from
    one: 'points' (random 1-base points over its sequences' spans, `count` of
    them), 'starts' (the first base of each record), 'chr' (sequence names
    prefixed), or any of those then BGZF-compressed (bgzf)."""

    def __init__(self, dataset, derived=None, count=RANDOM_POINTS, bgzf=False):
        self.dataset, self.derived, self.count, self.bgzf = dataset, derived, count, bgzf

    def label(self):
        what = {"points": f"{self.count:,} points of "}.get(self.derived, f"{self.derived} of ")
        name = self.dataset if self.derived is None else what + self.dataset
        return name + (", BGZF" if self.bgzf else "")


class Pair:
    """scaling: the pair on which threads must pay (the threads targets)."""

    def __init__(self, name, a, b, about, scaling=False):
        self.name, self.a, self.b, self.about, self.scaling = name, a, b, about, scaling


EXONS_HG38 = "refseq-exons-hg38"
PAIRS = [
    Pair("snps-in-exons", Input("snps"), Input("refseq-exons-hg19"),
         "800,000 SNPs (1,564 of them zero-length) against the RefSeq exons of hg19"),
    Pair("snps-in-genes", Input("snps"), Input("refseq-genes-hg19"),
         "The same SNPs against RefSeq genes of up to 2.3 Mb"),
    Pair("points-in-exons-hg38", Input(EXONS_HG38, "points"), Input(EXONS_HG38),
         "100,000 random points against the exons of hg38"),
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
    Pair("exons-in-genes", Input(EXONS_HG38), Input("refseq-genes-hg38"),
         "The RefSeq exons of hg38 against the genes"),
    Pair("mouse-self", Input("mouse-annotation"), Input("mouse-annotation"),
         "The mouse annotation against itself: 1.66 million nested records, "
         "30 million overlaps"),
    Pair("fly-self", Input("fly-gff"), Input("fly-gff"),
         "The fly features against themselves (GFF)"),
    Pair("exome-in-exons", Input("exome-targets", "chr"), Input("refseq-exons-hg19"),
         "The exome targets (named 1, 2, ...; read with a chr prefix) against the "
         "exons of hg19"),
    Pair("points-5m-in-exons-hg38", Input(EXONS_HG38, "points", 5000000),
         Input(EXONS_HG38), "5,000,000 random points against the exons of hg38",
         scaling=True),
    Pair("points-20m-in-exons-hg38", Input(EXONS_HG38, "points", 20000000),
         Input(EXONS_HG38), "20,000,000 random points against the exons of hg38",
         scaling=True),
    Pair("points-20m-bgzf-in-exons-hg38", Input(EXONS_HG38, "points", 20000000, bgzf=True),
         Input(EXONS_HG38), "The same 20,000,000 points, BGZF-compressed", scaling=True),
]


def extension(path):
    name = path[:-3] if path.endswith(".gz") else path
    return os.path.splitext(name)[1]


def is_gff(path):
    return path.endswith(datasets.GFF_NAMES)


def input_path(derived, item, role, quick):
    """The file of a pair's input, deriving it once."""
    path = derived.interval_file(item.dataset)
    if item.derived == "points":
        # The count in the name: a derived file is made again only when its
        # source changes, not when the way to make it does.
        path = derived.derive(f"points-{item.count}-{item.dataset}.bed", item.dataset,
                              lambda _s, t, p=path: datasets.write_points(
                                  p, t, item.count, 1),
                              f"{item.count:,} random 1-base points over the spans of "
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
    if item.bgzf:
        path = derived.derive(os.path.basename(path).removesuffix(".gz") + ".gz",
                              item.dataset,
                              lambda _s, t, p=path: datasets.write_bgzf(p, t),
                              f"{os.path.basename(path)} compressed in BGZF blocks")
    return path


def sorted_copy(derived, path, dataset):
    name = "sorted-" + os.path.basename(path).removesuffix(".gz")
    return derived.derive(name, dataset, lambda _s, t, p=path: datasets.write_sorted(p, t),
                          f"{os.path.basename(path)} sorted by sequence and start")


def bed_copy(derived, path, dataset):
    """The file as plain BED, for the tools that read nothing else: itself,
    decompressed, or a GFF file rewritten by bedops' gff2bed."""
    base = os.path.basename(path).removesuffix(".gz")
    if is_gff(path):
        def convert(_source, target):
            with datasets.open_text(path) as source, open(target, "wb") as out:
                subprocess.run(["gff2bed"], input=source.read().encode(), stdout=out,
                               stderr=subprocess.DEVNULL, check=True)
            return intersect_check.line_count(target)

        return derived.derive(f"bed-{base}.bed", dataset, convert,
                              f"{base} rewritten as BED by bedops' gff2bed")
    if path.endswith(".gz"):
        def decompress(_source, target):
            with datasets.open_text(path) as source, open(target, "w",
                                                          encoding="utf-8") as out:
                shutil.copyfileobj(source, out)
            return intersect_check.line_count(target)

        return derived.derive(f"plain-{base}", dataset, decompress, f"{base} decompressed")
    return path


def sort_bed(source, target):
    """Sorts a BED file with bedops' sort-bed; returns the seconds it took."""
    with open(target, "wb") as out:
        started = time.monotonic()
        subprocess.run(["sort-bed", source], stdout=out, stderr=subprocess.DEVNULL,
                       check=True)
        return time.monotonic() - started


def shape_of(path):
    """(records, whether one is zero-length, bytes of text) of a file."""
    records, zero = 0, False
    for _sequence, begin, end in datasets.records_of(path):
        records += 1
        zero = zero or begin == end
    with datasets.open_text(path) as text:
        size = sum(len(line.encode()) for line in text)
    return records, zero, size


# ---------------------------------------------------------------- runs


def measure(command, timeout):
    """(seconds, peak resident bytes, standard error) of one run writing to
    /dev/null. GNU time starts the command and reads its peak: a child forked
    from this script would inherit the script's own resident size as its
    peak."""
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
        message = done.stderr.decode(errors="replace").strip()
        if done.returncode != 0:
            raise Mismatch(f"{shlex.join(command)} failed with status {done.returncode}: "
                           f"{message[-300:]}")
        kilobytes = int(peak.read().split()[-1])
    return seconds, kilobytes * 1024, message


class Tools:
    """The programs a run times: ours, bedtools, and bedops and bedtk where
    present (None where not)."""

    def __init__(self, intersect, bedtools, bedops, bedtk):
        self.intersect, self.bedtools = intersect, bedtools
        self.bedops, self.bedtk = bedops, bedtk


class Files:
    """A pair's inputs in every form the tools read them: as they are,
    sorted (bedtools -sorted, ours -sorted), as BED sorted by sort-bed
    (bedops), as BED (bedtk)."""

    def __init__(self, plain, sorted_, sort_bed_, bed):
        self.plain, self.sorted, self.sort_bed, self.bed = plain, sorted_, sort_bed_, bed


def peer_commands(files, mode_name, mode, tools):
    """{runner: command} of the other tools for one mode; a tool without the
    mode (bedtk has no pairs), or missing, has none."""
    (a, b), (sa, sb), (oa, ob), (ba, bb) = files.plain, files.sorted, files.sort_bed, files.bed
    found = {"bedtools": [tools.bedtools, "intersect", "-a", a, "-b", b, *mode],
             "bedtools -sorted": [tools.bedtools, "intersect", "-a", sa, "-b", sb, *mode,
                                  "-sorted"]}
    if oa is not None:
        found["bedops"] = {
            "c": ["bedmap", "--echo", "--count", oa, ob],
            "u": [tools.bedops, "--element-of", "1", oa, ob],
            "wa-wb": ["bedmap", "--skip-unmapped", "--echo", "--echo-map", oa, ob]}[mode_name]
    if tools.bedtk and mode_name in ("c", "u"):
        found["bedtk"] = ([tools.bedtk, "cov", "-c", bb, ba] if mode_name == "c"
                          else [tools.bedtk, "flt", bb, ba])
    return found


def own_commands(files, mode, intersect, own_extra):
    (a, b), (sa, sb) = files.plain, files.sorted
    ours = [intersect, "-a", a, "-b", b, *mode, *own_extra]
    return {OURS_1: [*ours, "--threads", "1"], OURS_4: [*ours, "--threads", "4"],
            OURS_ALL: [*ours, "--threads", "0"],
            OURS_SORTED: [intersect, "-a", sa, "-b", sb, *mode, *own_extra, "-sorted",
                          "--threads", "1"]}


class Outcome:
    """A pair's checks and timings, or the message it failed with."""

    def __init__(self, pair):
        self.pair = pair
        self.a_records = self.b_records = self.b_bytes = None
        self.checked = []      # mode names found equal
        self.overlaps = None   # -wa -wb lines
        self.bedtools_option = False
        self.timings = {}      # (mode, runner) -> (median seconds, median peak bytes)
        self.phases = {}       # (mode, runner) -> the --timings line's phases
        self.sort_seconds = None  # sort-bed on A and B
        self.over = set()      # (mode, runner) ended after PEER_TIMEOUT
        self.failure = None


# A --timings line: "...; reading B 0.02 s, parsing 0.01 s, indexing 0.03 s;
# reading, answering and writing A 0.05 s (4 threads)".
PHASES = re.compile(r"reading B ([\d.]+) s, parsing ([\d.]+) s, indexing ([\d.]+) s; "
                    r"reading, answering and writing A ([\d.]+) s \((\d+) threads?\)")


def phases_of(message):
    """(reading B, parsing B, indexing B, answering A, threads) of a run's
    --timings line, or None."""
    found = PHASES.search(message)
    return None if found is None else (*(float(v) for v in found.groups()[:4]),
                                       int(found.group(5)))


def prepare(outcome, derived, work, quick, tools):
    """The pair's files in every form, its shape, and the sort-bed time."""
    pair = outcome.pair
    a, b = input_path(derived, pair.a, "a", quick), input_path(derived, pair.b, "b", quick)
    outcome.a_records, a_zero, _ = shape_of(a)
    outcome.b_records, b_zero, outcome.b_bytes = shape_of(b)
    # bedtools widens zero-length records; ours leaves them out unless told.
    outcome.bedtools_option = a_zero or b_zero
    sorted_files = (sorted_copy(derived, a, pair.a.dataset),
                    sorted_copy(derived, b, pair.b.dataset))
    beds = (None, None)
    if tools.bedops or tools.bedtk:
        beds = (bed_copy(derived, a, pair.a.dataset), bed_copy(derived, b, pair.b.dataset))
    sort_beds = (None, None)
    # bedops reads BED sorted its own way: sorted here, and timed. It
    # refuses zero-length records.
    if tools.bedops and not outcome.bedtools_option:
        folder = os.path.join(work, pair.name + "-sort-bed")
        os.makedirs(folder, exist_ok=True)
        sort_beds = tuple(os.path.join(folder, f"{role}.bed") for role in ("a", "b"))
        outcome.sort_seconds = sum(sort_bed(*paths) for paths in zip(beds, sort_beds))
    # bedtk reads gzip-compressed BED itself, as ours does.
    bedtk_files = tuple(path if path.endswith(".bed.gz") else bed
                        for path, bed in zip((a, b), beds))
    return Files((a, b), sorted_files, sort_beds, bedtk_files)


def check_pair(outcome, files, intersect, bedtools, work, timeout):
    own_extra = ["--bedtools"] if outcome.bedtools_option else []
    folder = os.path.join(work, outcome.pair.name)
    os.makedirs(folder, exist_ok=True)
    for name, arguments in intersect_check.MODES:
        print(f"intersect-report: {outcome.pair.name}: checking {name}", flush=True)
        ours, theirs = intersect_check.check_both(
            intersect, bedtools, files.plain[0], [files.plain[1]], arguments, folder, name,
            [*own_extra, "--threads", "0"], [], timeout)
        if name == "wa-wb":
            outcome.overlaps = intersect_check.line_count(ours)
        os.remove(ours)
        os.remove(theirs)
        outcome.checked.append(name)
    shutil.rmtree(folder, ignore_errors=True)


def time_pair(outcome, files, tools, repetitions, timeout):
    """Times every runner of every mode; a run of another tool that takes
    longer than SLOW_RUN is not repeated, and one still going after
    PEER_TIMEOUT is ended and shown as over it (not a failure: it is theirs)."""
    own_extra = ["--bedtools"] if outcome.bedtools_option else []
    peer_timeout = min(timeout, PEER_TIMEOUT)
    for mode_name, mode in TIMED_MODES:
        table_ = {**peer_commands(files, mode_name, mode, tools),
                  **own_commands(files, mode, tools.intersect, own_extra)}
        runs = {runner: [] for runner in table_}
        print(f"intersect-report: {outcome.pair.name}: timing {mode_name}", flush=True)
        for _ in range(repetitions):
            for runner, command in table_.items():  # interleaved: load hits all alike
                peer = runner in PEERS
                if peer and runs[runner] and (runs[runner][-1][0] is None
                                              or runs[runner][-1][0] > SLOW_RUN):
                    continue
                try:
                    runs[runner].append(measure(command, peer_timeout if peer
                                                else timeout)[:2])
                except Mismatch as error:
                    if not peer or "still ran after" not in str(error):
                        raise
                    runs[runner].append((None, None))
                    outcome.over.add((mode_name, runner))
        for runner, values in runs.items():
            outcome.timings[(mode_name, runner)] = (median(v[0] for v in values),
                                                    median(v[1] for v in values))
        for runner in (OURS_1, OURS_ALL):
            message = measure([*table_[runner], "--timings"], timeout)[2]
            outcome.phases[(mode_name, runner)] = phases_of(message)


def run_pair(outcome, derived, tools, work, repetitions, timeout, quick):
    files = prepare(outcome, derived, work, quick, tools)
    check_pair(outcome, files, tools.intersect, tools.bedtools, work, timeout)
    time_pair(outcome, files, tools, repetitions, timeout)


def own_baseline(intersect, work, repetitions, timeout):
    """The peak resident size of stabbing-intersect on one-line files: the
    program and its libraries, which no input causes."""
    path = os.path.join(work, "one-line.bed")
    os.makedirs(work, exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write("chr1\t1\t2\n")
    return median(measure([intersect, "-a", path, "-b", path, "-c"], timeout)[1]
                  for _ in range(repetitions))


# ---------------------------------------------------------------- targets


def mode_title(mode):
    return {"c": "-c", "u": "-u", "wa-wb": "-wa -wb"}[mode]


def timed(outcome, mode, runners):
    """{runner: (seconds, peak)} of the runners timed to their end in this
    mode."""
    return {r: outcome.timings[(mode, r)] for r in runners
            if (mode, r) in outcome.timings and outcome.timings[(mode, r)][0] is not None}


def fastest_other(outcome, mode):
    """(runner, seconds) of the fastest other tool in this mode."""
    return min(timed(outcome, mode, PEERS).items(), key=lambda item: item[1][0],
               default=(None, (None, None)))


def memory_bound(outcome):
    """The unsorted memory target's bound in bytes: B's text and 40 bytes a
    record."""
    return outcome.b_bytes + BYTES_PER_RECORD * outcome.b_records


def targets(outcome, baseline):
    """One measured pair's targets, mode by mode: one thread at most half
    the fastest other tool's time; on the scaling pairs four threads at
    least 3.5 times and all threads 8 times as fast as one; peak memory with
    -sorted at most twice the leanest tool's, and on one thread, beyond the
    program's own (baseline), at most B's text and 40 bytes a B record."""
    found, where = [], outcome.pair.name
    for mode, _arguments in TIMED_MODES:
        title = f"`{mode_title(mode)}`"
        ours = timed(outcome, mode, [OURS_1, OURS_4, OURS_ALL, OURS_SORTED])
        runner, (seconds, _peak) = fastest_other(outcome, mode)
        if runner:
            found.append(Target(f"{title}: 1 thread ÷ the fastest other ({runner})",
                                ours[OURS_1][0] / seconds, "≤", ONE_THREAD_BOUND, where))
        if outcome.pair.scaling:
            found.append(Target(f"{title}: 4 threads' speed-up over 1",
                                ours[OURS_1][0] / ours[OURS_4][0], "≥", FOUR_THREADS_BOUND,
                                where))
            found.append(Target(f"{title}: all threads' speed-up over 1",
                                ours[OURS_1][0] / ours[OURS_ALL][0], "≥", ALL_THREADS_BOUND,
                                where))
        leanest = min(timed(outcome, mode, PEERS).items(), key=lambda item: item[1][1],
                      default=None)
        if leanest:
            found.append(Target(f"{title}: peak with -sorted ÷ the leanest ({leanest[0]})",
                                ours[OURS_SORTED][1] / leanest[1][1], "≤",
                                SORTED_MEMORY_BOUND, where))
        found.append(Target(f"{title}: peak less the program's ÷ (B's text + "
                            f"{BYTES_PER_RECORD} bytes a B record)",
                            (ours[OURS_1][1] - baseline) / memory_bound(outcome),
                            "≤", 1.0, where))
    return found


# ---------------------------------------------------------------- report


def fmt_seconds(value):
    if value is None:
        return DASH
    return f"{value:.3f}" if value < 10 else f"{value:.1f}"


def fmt_mib(value):
    return DASH if value is None else f"{value / (1 << 20):,.1f}"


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
    """The mode's times and peaks, a row a pair."""
    rows = []
    for o in measured:
        t = timed(o, mode, RUNNERS)
        runner, (seconds, _peak) = fastest_other(o, mode)
        ours = t[OURS_1][0]
        rows.append([o.pair.name, *(f"> {PEER_TIMEOUT}" if (mode, r) in o.over
                                    else fmt_seconds(t.get(r, (None,))[0]) for r in RUNNERS),
                     f"{ours / seconds:.2f}" if runner else DASH,
                     f"{ours / t[OURS_4][0]:.1f}", f"{ours / t[OURS_ALL][0]:.1f}"])
    lines = [f"## Times, `{mode_title(mode)}`", "",
             "Seconds, medians; *÷ fastest*: ours on one thread over the fastest other "
             f"tool; *×4*, *×all*: the speed-up of 4 and of all threads over one. Another "
             f"tool's run over {SLOW_RUN} s was not repeated; one over {PEER_TIMEOUT} s was "
             "ended.", ""]
    lines += table(["pair", *RUNNERS, "÷ fastest", "×4", "×all"], rows,
                   "l" + "r" * (len(RUNNERS) + 3)) + [""]
    peaks = [[o.pair.name, *(fmt_mib(timed(o, mode, RUNNERS).get(r, (None, None))[1])
                             for r in RUNNERS)] for o in measured]
    lines += ["Peak resident size, MiB, medians:", ""]
    lines += table(["pair", *RUNNERS], peaks, "l" + "r" * len(RUNNERS)) + [""]
    return lines + figure_lines(figure, f"{mode_title(mode)}: seconds per pair")


def phase_lines(measured):
    """Where our time goes, from the --timings runs."""
    rows = []
    for o in measured:
        for mode, _arguments in TIMED_MODES:
            for runner in (OURS_1, OURS_ALL):
                found = o.phases.get((mode, runner))
                if found:
                    rows.append([o.pair.name, mode_title(mode), str(found[4]),
                                 *(f"{v * 1000:.1f}" for v in found[:4])])
    if not rows:
        return []
    return ["## Where the time goes", "",
            "One more run of stabbing-intersect per mode with `--timings`, on one thread "
            "and on all, in milliseconds: B's files read, their lines cut and parsed, "
            "the indexes built, then A read, answered and written (the rest of the wall "
            "clock is starting and ending the process).", ""] + table(
        ["pair", "mode", "threads", "reading B", "parsing B", "indexing B", "A"], rows,
        "llrrrrr") + [""]


def sort_lines(measured):
    rows = [[o.pair.name, fmt_seconds(o.sort_seconds)] for o in measured
            if o.sort_seconds is not None]
    if not rows:
        return []
    return ["## bedops' sort", "",
            "bedops reads BED sorted by its own `sort-bed`: the copies it reads were made "
            "once per pair, A and B, and timed apart (seconds, not in its times above).",
            ""] + table(["pair", "sort-bed A and B s"], rows, "lr") + [""]


def render(context, outcomes):
    host = context["machine"]
    lines = ["# stabbing-intersect against the fastest intersect tools", ""]
    lines += made_by(context["command"], context["date"], context["quick"],
                     "about 20,000 records of each A file, one run per tool")
    lines += host.lines([f"{context['versions']}; \"all threads\" is {host.cores}"])
    lines += ["## How it was measured", "",
              f"Each tool is run {context['repetitions']} times per timed mode, "
              "interleaved; the tables show medians of the wall clock with the output "
              "going to /dev/null, and of the peak resident size (GNU time). bedtools runs "
              "on the files as they are and with `-sorted` on copies sorted by sequence and "
              "start, bedops (`bedmap --echo --count`, `bedops --element-of 1`, `bedmap "
              "--skip-unmapped --echo --echo-map`) on BED copies sorted by its `sort-bed`, "
              "bedtk (`cov -c`, `flt`; it has no pairs mode) on BED as it is; ours on the "
              "files as they are, and with `-sorted` on the sorted copies. "
              + ("" if context["bedtk"] else "bedtk was not given (`--bedtk`): its rows "
                 "are left out. ")
              + ("bedops refuses zero-length records: it has no rows for the pairs that "
                 "hold some. " if context["bedops"] else "bedops is not installed: its rows "
                 "are left out. ")
              + f"The program's own peak, on one-line files, is "
              f"{fmt_mib(context['baseline'])} MiB; the memory target counts what lies "
              "beyond it.", ""]
    lines += check_lines(outcomes)
    measured = [o for o in outcomes if not o.failure and o.timings]
    for mode, _arguments in TIMED_MODES:
        lines += time_lines(measured, mode, context["figures"].get(mode))
    lines += sort_lines(measured)
    lines += phase_lines(measured)
    if measured:
        lines += target_lines([t for o in measured for t in targets(o, context["baseline"])],
                              note="One thread at most half the time of the fastest other "
                              "tool in its mode; on the scaling pairs 4 threads at least "
                              f"{FOUR_THREADS_BOUND:g} and all threads {ALL_THREADS_BOUND:g} "
                              "times as fast as one; peak memory with `-sorted` at most "
                              "twice the leanest tool's, and on one thread, beyond the "
                              f"program's own, at most B's text and {BYTES_PER_RECORD} bytes "
                              "a B record.")
    lines += included(FINDINGS, "## Findings")
    lines += ["## Data", ""]
    lines += [f"- {name}: `{row['path']}` from {row['package']} {row['version']} "
              f"(SHA-256 `{row['sha256'][:16]}…`)" for name, row in context["data"].items()]
    return lines + context["derived"].lines(skip=["sorted-", "bed-", "plain-"])


def bar_figure(outcomes, mode, output, name):
    """Seconds per pair and runner; None or why it was not drawn."""
    measured = [o for o in outcomes if not o.failure and o.timings]
    if not measured:
        return "no pair was measured"
    series = [(runner, [timed(o, mode, [runner]).get(runner, (None,))[0] for o in measured])
              for runner in RUNNERS]
    script = bar_chart(name, f"intersect tools, {mode_title(mode)}: seconds per pair, "
                       "lower is faster", "seconds, wall clock",
                       [o.pair.name for o in measured],
                       [(r, v) for r, v in series if any(x is not None for x in v)], log=True)
    return "no time is positive" if script is None else draw(script, output)


def tool_versions(tools):
    """The other tools' versions as the report states them."""
    parts = []
    for name, command in (("bedtools", [tools.bedtools, "--version"]),
                          ("bedops", [tools.bedops, "--version"] if tools.bedops else None),
                          ("bedtk", [tools.bedtk, "version"] if tools.bedtk else None)):
        if command is None:
            continue
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        text = (done.stdout + done.stderr).strip()
        version = (re.search(r"version:\s*(\S+)", text)
                   or re.search(r"(v?\d+\.\d+(\.\d+)?\S*)", text))
        parts.append(f"{name} {version.group(1) if version else 'of unknown version'}")
    return ", ".join(parts)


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
    parser.add_argument("--bedtk", metavar="PATH",
                        help="bedtk, built from its sources (its rows are left out "
                             "without it)")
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
    if arguments.bedtk and shutil.which(arguments.bedtk) is None:
        print(f"intersect-report: {arguments.bedtk} is not a program", file=sys.stderr)
        return 1
    bedops = shutil.which("bedops") if all(shutil.which(t) for t in (
        "bedops", "bedmap", "sort-bed", "gff2bed")) else None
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
    tools = Tools(intersect, arguments.bedtools, bedops,
                  os.path.abspath(arguments.bedtk) if arguments.bedtk else None)
    pairs = [p for p in PAIRS if not arguments.only or p.name in arguments.only]
    derived = datasets.Derived(cache, manifest)
    os.makedirs(output, exist_ok=True)
    work = os.path.join(output, "work")
    host = Machine(os.path.dirname(os.path.abspath(intersect)))
    context = {
        "command": shlex.join(["tools/intersect-report", *argv]),
        "date": time.strftime("%Y-%m-%d %H:%M %Z"), "quick": arguments.quick,
        "repetitions": repetitions, "machine": host, "versions": tool_versions(tools),
        "bedtk": tools.bedtk, "bedops": tools.bedops,
        "figures": {}, "derived": derived,
        "data": {d: manifest[d] for d in sorted({x for p in pairs
                                                 for x in (p.a.dataset, p.b.dataset)})},
    }
    host.before()
    try:
        context["baseline"] = own_baseline(intersect, work, repetitions, arguments.timeout)
    except Mismatch as error:
        print(f"intersect-report: {error}", file=sys.stderr)
        return 1
    outcomes = []
    for pair in pairs:
        outcome = Outcome(pair)
        try:
            run_pair(outcome, derived, tools, work, repetitions, arguments.timeout,
                     arguments.quick)
        except (Mismatch, DataError, OSError, ValueError, IndexError,
                subprocess.CalledProcessError) as error:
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
