"""Compares the Python module stabbing with the Python interval libraries of
Debian on real data and writes a Markdown report.

Runs under the interpreter the module is built for (started by another, it
builds the module and starts itself again under that one). Fetches what the
cache lacks (tools/fetch-data); per pair of a fixed list builds each library
from the same numpy arrays and asks it the whole batch, checks its (query,
record) pairs equal to the module's, then times build and batch query apart,
K times. Writes OUT/python.md with a figure — the tables, the targets met or
missed, the findings written by hand in docs/reports/findings/python.md —
and OUT/python.tsv with every measurement. A library that cannot be
imported, fails or answers otherwise is listed with the reason.

Exit status: 0 a report was written, 1 the data or the module cannot be had,
2 a bad command line.
"""

import gc
import math
import os
import platform
import shlex
import subprocess
import sys
import time

from . import (REPORTS, ROOT, datasets, fetch_data, machine, parse_report_options,
               repetitions_option, report_options, write_report)
from . import python_frames_report as frames_report
from .charts import bar_chart, draw, figure_lines
from .datasets import DataError, ManifestError
from .text import (DASH, Target, display, included, made_by, median, number, table,
                   target_lines)

DEFAULT_OUTPUT = os.path.join(ROOT, "build", "python-report")
DEFAULT_BUILD = os.path.join(ROOT, "build", "release")
REPORT_NAME, FIGURE_NAME, TABLE_NAME = "python.md", "python-query.png", "python.tsv"
FINDINGS = os.path.join(REPORTS, "findings", "python.md")
RANDOM_POINTS, QUICK_QUERIES = 100000, 10000
SPEED_UP_GOAL = 3.0


class Pair:
    """Records of one dataset asked by a batch of queries: the starts of
    another dataset's records (points), random points over the records'
    spans, or another dataset's records as intervals. rename_to_chr puts
    "chr" before query sequence names lacking it (cnvkit's targets name
    chromosomes 1, 2, ... where RefSeq says chr1, chr2, ...)."""

    def __init__(self, name, intervals, kind, queries_of=None, about="",
                 rename_to_chr=False):
        self.name, self.intervals, self.kind = name, intervals, kind
        self.queries_of, self.about, self.rename_to_chr = queries_of, about, rename_to_chr


PAIRS = [Pair(p.name, p.intervals, "points", p.starts_of, p.about) for p in datasets.PAIRS] + [
    Pair("bedtools-intervals", "bedtools-db500k", "intervals", "bedtools-q500k",
         "bedtools' 500,000 query intervals against its 500,000-interval database"),
    Pair("exons-in-genes", "refseq-genes-hg38", "intervals", "refseq-exons-hg38",
         "The RefSeq exons of hg38 as queries against the RefSeq genes"),
    Pair("targets-in-exons", "refseq-exons-hg19", "intervals", "exome-targets",
         "Exome capture targets against the RefSeq exons of hg19 (the targets' "
         "sequence names get the prefix chr)", rename_to_chr=True),
]

# Debian packages of the libraries compared, and of what the module needs.
PACKAGES = ["python3-ncls", "python3-intervaltree", "python3-pyranges", "python3-bioframe",
            "python3-pandas", "python3-numpy", "pybind11-dev"]


class ReportError(Exception):
    """Data or a module that cannot be used, with the reason."""


# ---------------------------------------------------------------- the interpreter


def cache_value(build, name):
    return machine.cmake_cache(build).get(name)


def module_interpreter(build):
    """The interpreter build's module is made for; configures and builds
    the module first when the default build folder lacks it."""
    if cache_value(build, "STABBING_PYTHON_EXECUTABLE") is None and build == DEFAULT_BUILD:
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                           stdout=subprocess.DEVNULL)
    python = cache_value(build, "STABBING_PYTHON_EXECUTABLE")
    if python is None:
        raise ReportError(f"{build} does not build the Python module (see what "
                          "configure says about it; tools/setup installs its packages)")
    subprocess.run(["cmake", "--build", build, "--target", "stabbing_python",
                    f"-j{os.cpu_count() or 2}"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    return python


# ---------------------------------------------------------------- data


class Records:
    """A file's records as the module reads them (native: BED half-open
    0-based, the others closed 1-based) and in the half-open 0-based form
    every library here takes (zero)."""

    def __init__(self, np, read):
        self.native_starts, self.ends, self.names, self.closed = read
        self.starts = self.native_starts - 1 if self.closed else self.native_starts
        self.ids = np.arange(len(self.starts), dtype=np.int64)

    def __len__(self):
        return len(self.starts)


class Queries:
    """A batch in the zero form (starts, ends; points as [p, p + 1)) and as
    the module takes it for an index of the given convention."""

    def __init__(self, np, kind, starts, ends, names, closed):
        self.kind, self.starts, self.ends, self.names = kind, starts, ends, names
        self.indices = np.arange(len(starts), dtype=np.int64)
        shift = 1 if closed else 0
        self.native_starts = starts + shift  # a closed index counts from 1
        self.native_ends = ends  # [s, e) is the closed [s + 1, e]

    def __len__(self):
        return len(self.starts)

    def take(self, np, chosen):
        taken = Queries.__new__(Queries)
        taken.kind = self.kind
        for field in ("starts", "ends", "names", "native_starts", "native_ends"):
            setattr(taken, field, getattr(self, field)[chosen])
        taken.indices = np.arange(len(taken.starts), dtype=np.int64)
        return taken


def random_points(np, records, count, seed=1):
    """count positions uniform over each sequence's covered span (smallest
    start to largest end), shared out over the sequences in proportion to
    their spans (largest remainders take what is left), sequence after
    sequence, as stabbing-compare draws its random points."""
    names, first = np.unique(records.names, return_index=True)
    names = names[np.argsort(first)]
    spans = []
    for name in names:
        on = records.names == name
        spans.append((int(records.starts[on].min()), int(records.ends[on].max()) - 1))
    lengths = [high - low + 1 for low, high in spans]
    total = sum(lengths)
    shares = [count * length // total for length in lengths]
    by_remainder = sorted(range(len(names)), key=lambda k: -(count * lengths[k] % total))
    for k in by_remainder[:count - sum(shares)]:
        shares[k] += 1
    generator = np.random.default_rng(seed)
    points = [generator.integers(low, high + 1, size=share)
              for (low, high), share in zip(spans, shares)]
    return np.concatenate(points), np.repeat(names, shares)


def load_pair(np, stabbing, pair, files, quick):
    """(records, queries) of a pair; files maps a dataset to its path."""
    records = Records(np, stabbing.read_intervals(files[pair.intervals]))
    if pair.queries_of is None:
        starts, names = random_points(np, records, QUICK_QUERIES if quick else RANDOM_POINTS)
        ends = starts + 1
    else:
        other = Records(np, stabbing.read_intervals(files[pair.queries_of]))
        starts, names = other.starts, other.names
        ends = starts + 1 if pair.kind == "points" else other.ends
    if pair.rename_to_chr:
        names = np.char.add(np.where(np.char.startswith(names, "chr"), "", "chr"), names)
    queries = Queries(np, pair.kind, starts, ends, names, records.closed)
    if quick and len(queries) > QUICK_QUERIES:
        queries = queries.take(np, np.arange(0, len(queries),
                                             math.ceil(len(queries) / QUICK_QUERIES)))
    return records, queries


# ---------------------------------------------------------------- libraries


def by_sequence(np, names):
    """[(name, positions of its entries)]: from the runs of equal names when
    they come in runs (files grouped by sequence), from np.unique otherwise;
    each library without sequences of its own is built and asked per
    sequence."""
    n = len(names)
    if n == 0:
        return []
    cuts = np.flatnonzero(names[1:] != names[:-1]) + 1
    if len(cuts) < max(64, n // 64):
        bounds = [0, *cuts.tolist(), n]
        runs = {}
        for low, high in zip(bounds[:-1], bounds[1:]):
            runs.setdefault(str(names[low]), []).append(np.arange(low, high))
        return [(name, parts[0] if len(parts) == 1 else np.concatenate(parts))
                for name, parts in runs.items()]
    uniques, inverse = np.unique(names, return_inverse=True)
    order = np.argsort(inverse, kind="stable")
    bounds = np.searchsorted(inverse[order], np.arange(len(uniques) + 1))
    return [(str(uniques[k]), order[bounds[k]:bounds[k + 1]]) for k in range(len(uniques))]


def joined(np, parts):
    """(queries, ids) from [(queries, ids)]."""
    if not parts:
        return np.empty(0, np.int64), np.empty(0, np.int64)
    return (np.concatenate([np.asarray(q, np.int64) for q, _ in parts]),
            np.concatenate([np.asarray(i, np.int64) for _, i in parts]))


class Library:
    """How one library is built from the records' arrays and asked a batch.
    `indexes` is true when its build makes an index (the libraries on data
    frames sort and search inside each query instead)."""

    name = package = module = ""
    indexes = True
    slow = False  # answers in Python, query by query: projected from a sample
    note = ""

    def __init__(self, np):
        self.np = np
        self.split_seconds = None

    def available(self):
        """None, or why the library cannot be used."""
        try:
            __import__(self.module)
        except Exception as error:  # noqa: BLE001 - any failure to import is a reason
            return f"cannot import {self.module}: {error}"
        return None


class StabbingModule(Library):
    name, package, module = "stabbing", "this project", "stabbing"
    note = "the module: one call per batch"

    def __init__(self, np, threads=1):
        super().__init__(np)
        self.threads = threads
        if threads != 1:
            self.name = f"stabbing, threads={threads}"

    def build(self, records):
        import stabbing
        return stabbing.IntervalIndex(records.native_starts, records.ends,
                                      sequences=records.names, closed=records.closed)

    def query(self, index, queries):
        if queries.kind == "points":
            return index.stab(queries.native_starts, queries.names, threads=self.threads)
        return index.overlap(queries.native_starts, queries.native_ends, queries.names,
                             threads=self.threads)


class Ncls(Library):
    name, package, module = "ncls", "python3-ncls", "ncls"
    note = "one NCLS per sequence; the batch is split by sequence"

    def build(self, records):
        from ncls import NCLS
        return {name: NCLS(records.starts[at], records.ends[at], records.ids[at])
                for name, at in by_sequence(self.np, records.names)}

    def query(self, trees, queries):
        started = time.perf_counter()
        groups = by_sequence(self.np, queries.names)
        self.split_seconds = time.perf_counter() - started
        parts = []
        for name, at in groups:
            tree = trees.get(name)
            if tree is not None:
                parts.append(tree.all_overlaps_both(queries.starts[at], queries.ends[at],
                                                    queries.indices[at]))
        return joined(self.np, parts)


class IntervalTreeLibrary(Library):
    name, package, module = "intervaltree", "python3-intervaltree", "intervaltree"
    slow = True
    note = "one IntervalTree per sequence, asked query by query"

    def build(self, records):
        from intervaltree import IntervalTree
        return {name: IntervalTree.from_tuples(zip(records.starts[at].tolist(),
                                                   records.ends[at].tolist(),
                                                   records.ids[at].tolist()))
                for name, at in by_sequence(self.np, records.names)}

    def query(self, trees, queries):
        found_queries, found_ids = [], []
        points = queries.kind == "points"
        for name, at in by_sequence(self.np, queries.names):
            tree = trees.get(name)
            if tree is None:
                continue
            for k, start, end in zip(at.tolist(), queries.starts[at].tolist(),
                                     queries.ends[at].tolist()):
                for hit in (tree.at(start) if points else tree.overlap(start, end)):
                    found_queries.append(k)
                    found_ids.append(hit.data)
        return (self.np.array(found_queries, dtype=self.np.int64),
                self.np.array(found_ids, dtype=self.np.int64))


class PyRangesLibrary(Library):
    name, package, module = "pyranges", "python3-pyranges", "pyranges"
    indexes = False
    note = "a PyRanges of the records; the batch a PyRanges joined to it"

    def build(self, records):
        import pandas
        import pyranges
        return pyranges.PyRanges(pandas.DataFrame({
            "Chromosome": records.names, "Start": records.starts, "End": records.ends,
            "Id": records.ids}))

    def query(self, ranges, queries):
        import pandas
        import pyranges
        batch = pyranges.PyRanges(pandas.DataFrame({
            "Chromosome": queries.names, "Start": queries.starts, "End": queries.ends,
            "Query": queries.indices}))
        found = ranges.join(batch, nb_cpu=1).df
        if len(found) == 0:
            return joined(self.np, [])
        return found["Query"].to_numpy(self.np.int64), found["Id"].to_numpy(self.np.int64)


class BioframeLibrary(Library):
    name, package, module = "bioframe", "python3-bioframe", "bioframe"
    indexes = False
    note = "a data frame of the records; bioframe.overlap with the batch's"

    def build(self, records):
        import pandas
        return pandas.DataFrame({"chrom": records.names, "start": records.starts,
                                 "end": records.ends})

    def query(self, frame, queries):
        import bioframe
        import pandas
        batch = pandas.DataFrame({"chrom": queries.names, "start": queries.starts,
                                  "end": queries.ends})
        found = bioframe.overlap(batch, frame, how="inner", return_input=False,
                                 return_index=True)
        return (found["index"].to_numpy(self.np.int64),
                found["index_"].to_numpy(self.np.int64))


PEERS = [Ncls, IntervalTreeLibrary, PyRangesLibrary, BioframeLibrary]


# ---------------------------------------------------------------- measuring


class Measurement:
    """One library on one pair: medians of the timed runs, or the reason it
    was not timed."""

    def __init__(self, library, reason=None):
        self.library, self.reason = library, reason
        self.build = self.query = self.split = None
        self.runs, self.pairs, self.sampled = 0, None, None

    @property
    def timed(self):
        return self.reason is None and self.query is not None


def canonical(np, answer, width):
    """The pairs (query, id) of an answer as one sorted key array."""
    queries, ids = (np.asarray(a, dtype=np.int64) for a in answer)
    if queries.shape != ids.shape:
        raise ReportError("the query and id arrays differ in length")
    return np.sort(queries * width + ids)


def difference(np, ours, theirs, width):
    only_ours, only_theirs = np.setdiff1d(ours, theirs), np.setdiff1d(theirs, ours)
    text = (f"answers differ from the module's: {len(ours):,} pairs against "
            f"{len(theirs):,}; {len(only_ours):,} only in the module's, "
            f"{len(only_theirs):,} only in this library's")
    example = only_ours[:1] if len(only_ours) else only_theirs[:1]
    if len(example):
        text += f" (for instance query {int(example[0]) // width}, record " \
                f"{int(example[0]) % width})"
    if len(ours) == len(theirs) and not len(only_ours) and not len(only_theirs):
        text += "; the same set with pairs repeated"
    return text


def timed(call, *arguments):
    gc.collect()
    started = time.perf_counter()
    result = call(*arguments)
    return time.perf_counter() - started, result


def measure(np, library, records, queries, reference, width, repetitions, budget):
    """Builds and asks library `repetitions` times (fewer when one round takes
    more than the budget); the first answer is checked against reference.
    A slow library is first tried on samples: one that would build longer
    than the budget is not built; one whose batch would take longer is asked
    a sample of the queries (checked on those) and its time scaled up."""
    result = Measurement(library)
    chosen, scale = queries, 1.0
    expected = reference
    if library.slow:
        sample = min(len(records), 20000)
        part = Records.__new__(Records)
        for field in ("native_starts", "starts", "ends", "names", "ids"):
            setattr(part, field, getattr(records, field)[:sample])
        part.closed = records.closed
        seconds, structure = timed(library.build, part)
        projected = seconds * len(records) / max(sample, 1)
        if projected > budget:
            result.reason = (f"too slow: building would take about {projected:,.0f} s "
                             f"(projected from {sample:,} records; budget {budget:.0f} s)")
            return result
        asked = queries.take(np, np.arange(min(len(queries), 2000)))
        seconds, _ = timed(library.query, structure, asked)
        del structure
        projected = seconds * len(queries) / max(len(asked), 1)
        if projected > budget / 2:
            count = max(1000, int(len(queries) * budget / 2 / max(projected, 1e-9)))
            step = max(1, len(queries) // count)
            picked = np.arange(0, len(queries), step)
            chosen, scale = queries.take(np, picked), len(queries) / len(picked)
            keys_queries = reference // width
            inside = np.isin(keys_queries, picked)
            position = np.searchsorted(picked, keys_queries[inside])
            expected = np.sort(position * width + reference[inside] % width)
            result.sampled = (len(picked), len(queries))
    builds, asks, splits = [], [], []
    for round_ in range(repetitions):
        try:
            seconds, structure = timed(library.build, records)
            builds.append(seconds)
            seconds, answer = timed(library.query, structure, chosen)
            asks.append(seconds * scale)
            splits.append(library.split_seconds)
        except Exception as error:  # noqa: BLE001 - a library's failure is reported
            result.reason = f"failed: {type(error).__name__}: {error}"
            return result
        if round_ == 0:
            found = canonical(np, answer, width)
            if not np.array_equal(found, expected):
                result.reason = difference(np, expected, found, width)
                return result
            result.pairs = len(found)
        del structure, answer
        if builds[-1] + asks[-1] > budget:
            break
    result.build, result.query, result.runs = median(builds), median(asks), len(asks)
    result.split = median(splits) if all(s is not None for s in splits) else None
    if result.sampled:
        result.pairs = None
    return result


class Outcome:
    def __init__(self, pair, records=0, queries=0, pairs=0, measurements=(), reason=None):
        self.pair, self.records, self.queries, self.pairs = pair, records, queries, pairs
        self.measurements, self.reason = list(measurements), reason
        self.counts = self.names = None  # (stab, count_stab), (coding, stab by codes)

    def ours(self):
        return next((m for m in self.measurements if m.library.name == "stabbing"), None)

    def peers(self):
        return [m for m in self.measurements if not isinstance(m.library, StabbingModule)]


def fastest(measurements, figure, indexes_only=False):
    candidates = [m for m in measurements if m.timed and getattr(m, figure) is not None
                  and (m.library.indexes or not indexes_only)]
    return min(candidates, key=lambda m: getattr(m, figure)) if candidates else None


def run_pair(np, stabbing, pair, files, libraries, quick, repetitions, budget):
    records, queries = load_pair(np, stabbing, pair, files, quick)
    width = max(len(records), 1)
    ours = StabbingModule(np)
    reference = canonical(np, ours.query(ours.build(records), queries), width)
    measurements = []
    for library in [ours, StabbingModule(np, threads=0), *libraries]:
        print(f"python-report: {pair.name}: {library.name}", flush=True)
        reason = library.available()
        if reason:
            measurements.append(Measurement(library, reason))
            continue
        measurements.append(measure(np, library, records, queries, reference, width,
                                    repetitions, budget))
    outcome = Outcome(pair, len(records), len(queries), len(reference), measurements)
    if pair.kind == "points":
        index = ours.build(records)
        outcome.counts = frames_report.measure_counts(np, index, queries.native_starts,
                                                      queries.names, repetitions)
        outcome.names = frames_report.measure_names(np, index, queries.native_starts,
                                                    queries.names, repetitions)
    return outcome


# ---------------------------------------------------------------- report


def ms(seconds):
    if seconds is None:
        return DASH
    value = seconds * 1e3
    return f"{value:,.0f}" if value >= 100 else f"{value:.3g}"


def per_query(seconds, queries):
    return DASH if seconds is None or not queries else number(seconds * 1e9 / queries)


def speed_up(outcome):
    """(query time of the fastest library ÷ the module's, that library)."""
    ours, peer = outcome.ours(), fastest(outcome.peers(), "query")
    if not (ours and ours.timed and peer):
        return None, peer
    return peer.query / ours.query, peer


def build_ratio(outcome):
    """(the module's build time ÷ the fastest index build's, that library)."""
    ours, peer = outcome.ours(), fastest(outcome.peers(), "build", indexes_only=True)
    if not (ours and ours.timed and peer):
        return None, peer
    return ours.build / peer.build, peer


def targets(outcomes):
    """Per measured pair: the batch query at least SPEED_UP_GOAL times as
    fast as the fastest library's, the build at most as long as the fastest
    index build."""
    found = []
    for o in outcomes:
        if o.reason:
            continue
        up, peer = speed_up(o)
        if up is not None:
            found.append(Target(f"fastest library's batch query ÷ the module's "
                                f"({peer.library.name})", up, "≥", SPEED_UP_GOAL, o.pair.name))
        ratio, peer = build_ratio(o)
        if ratio is not None:
            found.append(Target(f"the module's build ÷ the fastest index build "
                                f"({peer.library.name})", ratio, "≤", 1, o.pair.name))
    return found


def summary_table(outcomes):
    rows = []
    for o in outcomes:
        if o.reason:
            rows.append([o.pair.name, o.pair.kind, f"failed: {o.reason}"] + [""] * 8)
            continue
        ours = o.ours()
        up, quick_peer = speed_up(o)
        ratio, build_peer = build_ratio(o)
        rows.append([o.pair.name, o.pair.kind, f"{o.records:,}", f"{o.queries:,}",
                     f"{o.pairs:,}", ms(ours.build),
                     f"{build_peer.library.name} ({ms(build_peer.build)})" if build_peer
                     else DASH, DASH if ratio is None else f"{ratio:.2f}", ms(ours.query),
                     f"{quick_peer.library.name} ({ms(quick_peer.query)})" if quick_peer
                     else DASH, DASH if up is None else f"{up:.2f}"])
    return table(["pair", "kind", "records", "queries", "pairs found", "stabbing build ms",
                  "fastest index build (ms)", "build ratio", "stabbing query ms",
                  "fastest library query (ms)", "query speed-up"], rows, "llrrrrlrrlr")


def pair_table(outcome):
    rows = []
    for m in sorted(outcome.measurements, key=lambda m: (not m.timed,
                                                         m.query if m.timed else 0)):
        if m.reason:
            rows.append([m.library.name, "", "", "", "", "", m.reason, m.library.note])
            continue
        answer = "equal to the module's" if m.sampled is None else (
            f"equal on {m.sampled[0]:,} of {m.sampled[1]:,} queries (a sample; query time "
            "scaled to the whole batch)")
        rows.append([m.library.name, ms(m.build), ms(m.query),
                     per_query(m.query, outcome.queries), ms(m.split), m.runs, answer,
                     m.library.note])
    return table(["library", "build ms", "query ms", "ns per query",
                  "of which splitting by sequence, ms", "runs", "answer", "how"], rows,
                 "lrrrrrll")


def render(context, outcomes):
    lines = ["# The Python module against Python interval libraries", ""]
    lines += made_by(context["command"], context["date"], context["quick"], "few queries")
    lines += context["machine"].lines([
        f"Python: `{context['python']}` ({context['python_version']}), numpy "
        f"{context['numpy']}",
        f"The module: `{context['module']}`, `{context['build_type']}` build"])
    lines += ["## Libraries", "",
              "The Python interval libraries of Debian's archive, each used the way its "
              "documentation shows for a batch: built once from the records' numpy arrays, "
              "then asked the whole batch of queries.", ""]
    lines += table(["library", "package", "version", "on this machine"],
                   [[library.name, library.package,
                     context["versions"].get(library.package, "not installed"),
                     library.available() or "imported"] for library in context["libraries"]],
                   "llll") + [""]
    lines += datasets.data_table(context["manifest"], context["used"])
    lines += context["derived"].lines() + [""]
    lines += ["## Pairs", "",
              "Every library's answer is checked equal to the module's before anything "
              "is timed; times are medians on one thread (the module's row with threads=0 "
              "uses every core and takes no part in the ratios). docs/python.md says what "
              "the pairs ask and how each library is used.", ""]
    lines += summary_table(outcomes) + [""]
    extra = context.get("extra", {})
    lines += target_lines(targets(outcomes) + extra.get("targets", []))
    lines += included(FINDINGS, "## Findings")
    lines += extra.get("lines", [])
    lines += figure_lines(context.get("figure"), "batch query time per library and pair")
    for outcome in outcomes:
        lines += [f"## {outcome.pair.name}", "", outcome.pair.about + ".", ""]
        if outcome.reason:
            lines += [f"**Failed**: {outcome.reason}", ""]
            continue
        lines += [f"{outcome.records:,} records, {outcome.queries:,} {outcome.pair.kind}, "
                  f"{outcome.pairs:,} pairs found.", ""]
        lines += pair_table(outcome) + [""]
    return lines


def tsv_lines(outcomes):
    lines = ["pair\tkind\tlibrary\trecords\tqueries\tpairs\tbuild_seconds\tquery_seconds\t"
             "split_seconds\truns\tsampled_queries\treason"]
    for o in outcomes:
        for m in o.measurements:
            lines.append("\t".join(str(v) for v in [
                o.pair.name, o.pair.kind, m.library.name, o.records, o.queries,
                m.pairs if m.pairs is not None else "NA",
                *("NA" if v is None else f"{v:.6f}" for v in (m.build, m.query, m.split)),
                m.runs, m.sampled[0] if m.sampled else "NA", m.reason or ""]))
    return lines


def draw_figure(outcomes, output):
    """The batch query time per pair and library; None or why not drawn."""
    measured = [o for o in outcomes if not o.reason]
    names = []
    for o in measured:
        names += [m.library.name for m in o.measurements
                  if m.timed and m.library.name not in names]
    series = [(name, [next((m.query * 1e3 for m in o.measurements
                            if m.library.name == name and m.timed), None) for o in measured])
              for name in names]
    script = bar_chart(FIGURE_NAME, "Batch query time (lower is faster): one thread, but "
                       "for stabbing, threads=0", "milliseconds per batch",
                       [o.pair.name for o in measured], series, log=True) if names else None
    return "nothing was timed" if script is None else draw(script, output)

# ---------------------------------------------------------------- frames, Dask, counts


def extra_sections(outcomes, frame_table, frame_failures, dask, dask_rows, pickled):
    """The report's sections on frames, Dask, counts and names."""
    lines = ["## Data frames in and out", "",
             "stabbing.overlap(df1, df2, how=\"inner\") and stabbing.count_overlaps(df1, df2) "
             "against bioframe's functions of the same names and pyranges' join and "
             "count_overlaps, from frames to frames: each is given the frames (pyranges its "
             "PyRanges of them, made beforehand and not timed), and its answer — the (df1 row, "
             "df2 row) pairs, the counts — is checked equal to stabbing's before it is "
             "timed. stabbing builds its index inside every call; the row \"index built "
             "once\" passes index= instead. Medians of the runs.", ""]
    lines += frame_table + [""] + [f"- failed: {f}" for f in frame_failures]
    lines += ["", "## Dask", "",
              f"stabbing.dask.count_overlaps on {dask_rows:,} random points, made on the "
              "workers in 40 partitions, against the RefSeq exons of hg38, summed on the "
              "workers: a LocalCluster of worker processes (one thread each) on the loopback "
              "address, timed after one warm-up run.", ""]
    lines += dask[0]
    lines += ["## Pickling", "",
              "An index of random intervals in random order, built from numpy arrays, against "
              "pickle.loads of its pickle (the saved-index format); medians, the loaded index "
              "checked to count as the built one.", ""]
    lines += pickled[0]
    rows, targets = [], dask[1] + pickled[1]
    for o in outcomes:
        if o.counts:
            stab, count = o.counts
            rows.append([o.pair.name, f"{stab * 1e3:.2f}", f"{count * 1e3:.2f}",
                         f"{count / stab:.2f}"])
            targets.append(Target("count_stab ÷ stab, the same points", count / stab, "≤", 1,
                                  o.pair.name))
    lines += ["## count_stab against stab", "",
              "The same batch of points, one thread, medians.", ""]
    lines += table(["pair", "stab ms", "count_stab ms", "ratio"], rows, "lrrr") + [""]
    rows = [[o.pair.name, f"{o.names[0] * 1e3:.2f}", f"{o.names[1] * 1e3:.2f}",
             f"{100 * o.names[0] / (o.names[0] + o.names[1]):.0f} %"]
            for o in outcomes if o.names]
    lines += ["## Names to codes", "",
              "index.sequence_codes of the points' sequence names as a column of str objects "
              "(as pandas holds them), against the stab asked by those codes: what the "
              "mapping costs of a batch.", ""]
    lines += table(["pair", "coding ms", "stab by codes ms", "share of the batch"], rows,
                   "lrrr") + [""]
    return lines, targets


def measure_extras(np, stabbing, outcomes, files, quick, repetitions, only):
    """The sections and targets on frames, Dask, count_stab and names."""
    import pandas as pd
    frame_table, frame_targets, failures = frames_report.measure_frames(
        np, pd, stabbing, files, quick, repetitions, random_points,
        lambda read: Records(np, read), only)
    rows = 200_000 if quick else frames_report.DASK_ROWS
    try:
        print("python-report: dask", flush=True)
        exons = Records(np, stabbing.read_intervals(files["refseq-exons-hg38"]))
        result, rows = frames_report.measure_dask(np, pd, frames_report.frame_of(np, pd, exons),
                                                  rows)
    except Exception as error:  # noqa: BLE001 - any failure is reported
        result = f"{type(error).__name__}: {error}"
    dask = frames_report.dask_lines(result, rows)
    records = 100_000 if quick else frames_report.PICKLE_RECORDS
    try:
        print("python-report: pickling", flush=True)
        pickled = frames_report.measure_pickle(np, stabbing, records, repetitions)
    except Exception as error:  # noqa: BLE001 - any failure is reported
        pickled = f"{type(error).__name__}: {error}"
    pickling = frames_report.pickle_lines(pickled, records)
    lines, targets = extra_sections(outcomes, frame_table, failures, dask, rows, pickling)
    return {"lines": lines, "targets": frame_targets + targets}


# ---------------------------------------------------------------- main


def main(argv):
    parser = report_options("python-report", __doc__, DEFAULT_OUTPUT, [p.name for p in PAIRS],
                            "about 10,000 queries per pair, one repetition")
    repetitions_option(parser, 3, 1, "builds and queries per library and pair")
    parser.add_argument("--budget", type=float, default=60.0, metavar="S",
                        help="a library whose build or query would take longer than S "
                             "seconds (projected from a sample) is not built, or asked "
                             "only a sample of the queries, scaled up (default 60)")
    parser.add_argument("--build", default=DEFAULT_BUILD, metavar="DIR",
                        help="the build folder with the module (default build/release)")
    arguments = parse_report_options(parser, argv, 3, 1)
    repetitions = arguments.repetitions
    if arguments.budget <= 0:
        parser.error("--budget needs a positive number of seconds")
    build = os.path.abspath(arguments.build)
    cache, output = arguments.cache, arguments.output

    try:
        python = module_interpreter(build)
    except (ReportError, OSError, subprocess.CalledProcessError) as error:
        print(f"python-report: the module cannot be built: {error}", file=sys.stderr)
        return 1
    if os.path.realpath(sys.executable) != os.path.realpath(python):
        print(f"python-report: running under {python}, the interpreter the module is "
              "built for", flush=True)
        os.execv(python, [python, os.path.join(ROOT, "tools", "python-report"), *argv])
    sys.path.insert(0, os.path.join(build, "python"))
    try:
        import numpy as np
        import stabbing
    except ImportError as error:
        print(f"python-report: {error}", file=sys.stderr)
        return 1

    if not fetch_data.ensure(cache, arguments.no_fetch, "python-report"):
        return 1
    pairs = [p for p in PAIRS if not arguments.only or p.name in arguments.only]
    try:
        derived = datasets.Derived(cache, datasets.read_manifest(cache))
        used = [d.name for d in datasets.DATASETS
                if any(d.name in (p.intervals, p.queries_of) for p in pairs)]
        files = {d: derived.interval_file(d) for d in used}
    except (DataError, ManifestError, OSError, KeyError) as error:
        print(f"python-report: {error}", file=sys.stderr)
        return 1

    libraries = [peer(np) for peer in PEERS]
    host = machine.Machine(build)
    context = {
        "command": shlex.join(["tools/python-report", *argv]),
        "date": time.strftime("%Y-%m-%d %H:%M %Z"), "quick": arguments.quick,
        "machine": host, "python": sys.executable,
        "python_version": platform.python_version(), "numpy": np.__version__,
        "module": display(stabbing.__file__),
        "build_type": cache_value(build, "CMAKE_BUILD_TYPE") or "?",
        "libraries": libraries, "versions": machine.package_versions(PACKAGES),
        "manifest": derived.manifest, "used": used, "derived": derived,
    }
    host.before()
    frame_files = {}
    for frame_pair in frames_report.FRAME_PAIRS:
        for name in (frame_pair.records, frame_pair.queries):
            if name is not None and name not in files:
                try:
                    frame_files[name] = derived.interval_file(name)
                except (DataError, ManifestError, OSError, KeyError) as error:
                    print(f"python-report: {name}: {error}", file=sys.stderr)
    files.update(frame_files)
    outcomes = []
    for pair in pairs:
        try:
            outcomes.append(run_pair(np, stabbing, pair, files, libraries, arguments.quick,
                                     repetitions, arguments.budget))
        except (ReportError, ValueError, OSError) as error:
            print(f"python-report: {pair.name} failed: {error}", file=sys.stderr)
            outcomes.append(Outcome(pair, reason=str(error)))
        gc.collect()
    context["extra"] = measure_extras(np, stabbing, outcomes, files, arguments.quick,
                                      repetitions, arguments.only)
    host.after()

    os.makedirs(output, exist_ok=True)
    problem = draw_figure(outcomes, output)
    context["figure"] = (FIGURE_NAME, problem)
    with open(os.path.join(output, TABLE_NAME), "w", encoding="utf-8") as out:
        out.write("\n".join(tsv_lines(outcomes)) + "\n")
    write_report(render(context, outcomes), os.path.join(output, REPORT_NAME),
                 [FIGURE_NAME] if problem is None else [], arguments.update_docs)
    return 0
