"""Runs stabbing-compare on real interval files and writes a Markdown report.

Fetches what the cache lacks (tools/fetch-data), runs stabbing-compare K
times on each pair of a fixed list and over a file of one-interval sequences
(what building costs per sequence), and writes OUT/real-data.md with a
figure per pair: the tables (medians of the runs), the library's index
against the peers and its targets met or missed, and the findings written by
hand in docs/reports/findings/real-data.md. Each run's table and output stay
in OUT/tsv/. A pair that fails is listed with its message.

Exit status: 0 a report was written (even with failed pairs), 1 the data
cannot be fetched or verified, 2 a bad command line.
"""

import math
import os
import re
import shlex
import subprocess
import sys
import time

from . import (REPORTS, ROOT, catalog, datasets, fetch_data, parse_report_options,
               repetitions_option, report_options, write_report)
from .charts import bar_chart, draw, figure_lines
from .datasets import PAIRS, DataError, ManifestError
from .machine import Machine, package_versions
from .text import (DASH, Target, count, display, included, listing, made_by, median, mib,
                   number, table, target_lines)

DEFAULT_OUTPUT = os.path.join(ROOT, "build", "real-data")
REPORT_NAME = "real-data.md"
FINDINGS = os.path.join(REPORTS, "findings", "real-data.md")

TSV_COLUMNS = ["dataset", "structure", "intervals", "points", "results", "read_seconds",
               "build_ns_per_interval", "ns_per_query", "ns_per_result",
               "ns_per_query_random", "ns_per_result_random", "bytes", "peak_rss_bytes",
               "threads", "status"]
INTEGER_COLUMNS = {"intervals", "points", "results", "bytes", "peak_rss_bytes", "threads"}
TEXT_COLUMNS = {"status"}
MISSING = {"", "NA", "na", "nan", "NaN", "-", "inf", "-inf"}
TIMED_COLUMNS = ["read_seconds", "build_ns_per_interval", "ns_per_query", "ns_per_result",
                 "ns_per_query_random", "ns_per_result_random"]

# The project's structures the report sets against the fastest peer.
HEADLINE = ["forest", "compact-forest", "index"]
# The library's interval index, whose targets the report states: (what,
# column, the peer it is divided by, the bound).
INDEX = "index"
INDEX_MEASURES = [
    ("per query, as given", "ns_per_query", "fastest peer", 0.9),
    ("per query, random order", "ns_per_query_random", "fastest peer", 0.9),
    ("build per interval", "build_ns_per_interval", "fastest-building peer", 1.5),
    ("bytes", "bytes", "smallest peer", 2.5),
]

# Debian packages of the peer libraries the comparison can be built with;
# the packages of the peers a build lists are added to them.
PEER_PACKAGES = ["libiitii-dev", "libvcflib-dev", "libcgal-dev", "libboost-dev",
                 "libhts-dev", "libseqan2-dev", "libseqan3-dev"]

RANDOM_POINTS, QUICK_POINTS = 100000, 10000
# The run that measures what building costs per sequence: this many
# sequences of one interval each.
PER_SEQUENCE_COUNT = 2000
PER_SEQUENCE_FILE = "one-interval-sequences.bed"


class ReportError(Exception):
    """A table that cannot be used, with the reason."""


# ---------------------------------------------------------------- tables


def parse_number(text, column, where):
    if text in MISSING:
        return None
    try:
        value = int(text) if column in INTEGER_COLUMNS else float(text)
    except ValueError as error:
        raise ReportError(f"{where}: {column} is not a number: '{text}'") from error
    if isinstance(value, float) and not math.isfinite(value):
        return None
    return value


def parse_tsv(path, structures):
    """The rows of a stabbing-compare table as dicts with numbers (None where
    a figure is undefined), each marked "peer" as the catalog says."""
    try:
        with open(path, encoding="utf-8") as source:
            lines = [line for line in source.read().splitlines() if line.strip()]
    except OSError as error:
        raise ReportError(f"{path}: cannot read: {error.strerror}") from error
    if not lines or lines[0].split("\t") != TSV_COLUMNS:
        raise ReportError(f"{path}: the header is not the expected "
                          f"{' '.join(TSV_COLUMNS)}")
    rows = []
    for line_number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        where = f"{path}:{line_number}"
        if len(fields) != len(TSV_COLUMNS):
            raise ReportError(f"{where}: expected {len(TSV_COLUMNS)} fields, "
                              f"found {len(fields)}")
        row = {"dataset": fields[0], "structure": fields[1],
               "peer": structures.is_peer(fields[1])}
        for column, text in zip(TSV_COLUMNS[2:], fields[2:]):
            row[column] = text if column in TEXT_COLUMNS else parse_number(text, column, where)
        if row["status"] != "ok" and not row["status"].startswith("failed"):
            raise ReportError(f"{where}: status is neither ok nor failed: "
                              f"'{row['status']}'")
        rows.append(row)
    if not rows:
        raise ReportError(f"{path}: no structure was measured")
    return rows


def split_failed(rows):
    """(the rows of the structures measured, [(structure, reason)] of those
    that failed)."""
    measured = [r for r in rows if r["status"] == "ok"]
    failed = [(r["structure"], r["status"].partition(": ")[2] or r["status"])
              for r in rows if r["status"] != "ok"]
    return measured, failed


_PARTS = re.compile(r"^(\S+) holds, bytes per interval: (.*)$")


def parts_of(output):
    """{structure: [(part, bytes per interval)]} from stabbing-compare's
    lines "NAME holds, bytes per interval: PART VALUE, ..."."""
    parts = {}
    for line in output.splitlines():
        found = _PARTS.match(line.strip())
        if not found:
            continue
        pieces = []
        for piece in found.group(2).split(", "):
            name, _space, value = piece.rpartition(" ")
            try:
                pieces.append((name, float(value)))
            except ValueError:
                raise ReportError(f"cannot read the part {piece!r} of {line!r}") from None
        parts[found.group(1)] = pieces
    return parts


def median_rows(runs):
    """One table from the tables of repeated runs of a pair: per structure the
    median of every timed column, the most threads any run saw (the runs
    agree on everything else: the answers are checked in every run)."""
    merged = []
    for row in runs[0]:
        same = [r for rows in runs for r in rows if r["structure"] == row["structure"]]
        combined = dict(row)
        for column in TIMED_COLUMNS:
            value = median(r[column] for r in same)
            if value is not None:
                combined[column] = value
        threads = [r["threads"] for r in same if r.get("threads") is not None]
        if threads:
            combined["threads"] = max(threads)
        merged.append(combined)
    return merged


# ---------------------------------------------------------------- figures of a pair


def is_peer(row):
    """Whether a row's structure is a library from outside the project."""
    return row["peer"]


def label(row):
    return row["structure"] + (" (peer)" if is_peer(row) else "")


def metric(rows):
    """The figure a pair is compared by: ns per reported interval, or ns per
    query when some structure reported nothing. Returns (column as given,
    column in random order, unit)."""
    if all(r["results"] and r["ns_per_result"] is not None for r in rows):
        return "ns_per_result", "ns_per_result_random", "ns per reported interval"
    return "ns_per_query", "ns_per_query_random", "ns per query"


def not_comparable(row):
    """Whether a row times what the others do not: counts instead of the
    listing (a name with "count" in it), or several threads (-8)."""
    words = row["structure"].split("-")
    return "count" in words or words[-1] == "8"


def fastest(rows, column, peers_only=False):
    """The row with the smallest defined value in column, or None; rows
    that count or run on several threads are never the fastest."""
    candidates = [r for r in rows if r[column] is not None and not not_comparable(r)
                  and (not peers_only or is_peer(r))]
    return min(candidates, key=lambda r: r[column]) if candidates else None


def by_metric(rows):
    as_given = metric(rows)[0]
    return sorted(rows, key=lambda r: (r[as_given] is None, r[as_given] or 0))


def dataset_table(rows):
    return table(["structure", "threads", "results", "ns/query", "ns/result",
                  "ns/query (random order)", "ns/result (random order)",
                  "build ns/interval", "bytes", "peak RSS"],
                 [[label(r), count(r.get("threads")), count(r["results"]),
                   number(r["ns_per_query"]), number(r["ns_per_result"]),
                   number(r["ns_per_query_random"]), number(r["ns_per_result_random"]),
                   number(r["build_ns_per_interval"]), mib(r["bytes"]),
                   mib(r["peak_rss_bytes"])] for r in by_metric(rows)], "lrrrrrrrrr")


def headline_ratios(rows):
    """{(headline structure, order): (ratio to the fastest peer, that peer)}
    for every headline structure and order where both are defined."""
    as_given, random_order, _unit = metric(rows)
    ratios = {}
    for column, order in ((as_given, "as given"), (random_order, "random order")):
        peer = fastest(rows, column, peers_only=True)
        for r in rows:
            if r["structure"] in HEADLINE and peer and r[column] is not None:
                ratios[(r["structure"], order)] = (r[column] / peer[column], peer)
    return ratios


def summary_table(outcomes):
    rows = []
    for outcome in outcomes:
        if outcome.rows is None:
            rows.append([outcome.pair.name, "failed"] + [""] * (4 + len(HEADLINE)))
            continue
        found = outcome.rows
        as_given, random_order, _unit = metric(found)
        best, best_random = fastest(found, as_given), fastest(found, random_order)
        ratios = headline_ratios(found)
        cells = [" / ".join(DASH if p is None else f"{p[0]:.2f}"
                            for p in (ratios.get((s, "as given")),
                                      ratios.get((s, "random order")))) for s in HEADLINE]
        first = found[0]
        rows.append([outcome.pair.name, count(first["intervals"]), count(first["points"]),
                     count(first["results"]), best["structure"] if best else DASH,
                     best_random["structure"] if best_random else DASH, *cells])
    return table(["pair", "intervals", "points", "results", "fastest (as given)",
                  "fastest (random order)", *(f"{s} ÷ fastest peer" for s in HEADLINE)],
                 rows, "lrrrll" + "r" * len(HEADLINE))


def index_against_peers(rows):
    """{column: (index's value, best peer row, ratio)} for the measures of
    INDEX_MEASURES the index and some peer define, the best peer being the
    one with the smallest value."""
    own = next((r for r in rows if r["structure"] == INDEX), None)
    found = {}
    if own is None:
        return found
    for _what, column, _peer, _bound in INDEX_MEASURES:
        peer = fastest(rows, column, peers_only=True)
        if peer is not None and own[column] is not None and peer[column]:
            found[column] = (own[column], peer, own[column] / peer[column])
    return found


def index_peer_table(rows):
    """One pair's table: the index divided by every peer, per measure."""
    own = next((r for r in rows if r["structure"] == INDEX), None)
    peers = [r for r in rows if is_peer(r)]
    if own is None or not peers:
        return []
    cells = [[peer["structure"]] + [DASH if own[c] is None or not peer[c]
                                    else number(own[c] / peer[c])
                                    for _what, c, _p, _b in INDEX_MEASURES]
             for peer in sorted(peers, key=lambda r: (r["ns_per_query"] is None,
                                                      r["ns_per_query"] or 0))]
    return ([f"`{INDEX}` divided by every peer (below 1: the index takes less time or "
             "holds fewer bytes):", ""]
            + table(["peer", *(what for what, _c, _p, _b in INDEX_MEASURES)], cells,
                    "l" + "r" * len(INDEX_MEASURES)))


def index_targets(outcomes):
    """Per measure, the index's highest ratio to the best peer over the pairs
    measured, against its bound."""
    found = [(o.pair.name, index_against_peers(o.rows)) for o in outcomes if o.rows]
    targets = []
    for what, columns, bound, whose in (
            ("per query", ["ns_per_query", "ns_per_query_random"], 0.9, "the fastest peer's"),
            ("build per interval", ["build_ns_per_interval"], 1.5,
             "the fastest-building peer's"),
            ("bytes held", ["bytes"], 2.5, "the smallest peer's")):
        values = [(ratios[c][2], name, c) for name, ratios in found for c in columns
                  if c in ratios]
        if values:
            worst, name, column = max(values)
            order = {"ns_per_query": ", as given",
                     "ns_per_query_random": ", random order"}.get(column, "")
            over = sum(1 for v in values if v[0] > bound)
            targets.append(Target(f"`{INDEX}` {what} ÷ {whose}, every pair", worst, "≤",
                                  bound, f"highest: {name}{order}; above the bound in "
                                  f"{over} of {len(values)}"))
    return targets


# The library's own targets, each a ratio of two rows of one pair (or a
# figure of one row): (what, numerator row, denominator row or None, column,
# op, bound, pairs it applies to or None for every pair). Rows missing from
# a pair (a peer not built in) leave that pair out.
BOTH_ORDERS = ["ns_per_query", "ns_per_query_random"]
LIBRARY_TARGETS = [
    ("build per interval ÷ superintervals'", INDEX, "superintervals",
     ["build_ns_per_interval"], "≤", 1.0, None),
    ("bytes per interval", INDEX, None, ["bytes_per_interval"], "≤", 24.0, None),
    ("stab ÷ the fastest listing peer", INDEX, "fastest peer", BOTH_ORDERS, "≤", 1.0,
     None),
    ("stabBatch ÷ stab, one thread", "index-batch", INDEX, BOTH_ORDERS, "≤", 1.0, None),
    ("countStab ÷ stab", "index-count", INDEX, BOTH_ORDERS, "≤", 1.0, None),
    ("countStab ÷ superintervals' count", "index-count", "superintervals-count",
     BOTH_ORDERS, "≤", 0.8, None),
    ("stabBatch, 1 thread ÷ 8 threads", "index-batch", "index-batch-8",
     ["ns_per_query_random"], "≥", 6.0, ["mouse-annotation", "bedtools-500k"]),
    ("countStabBatch, 1 thread ÷ 8 threads", "index-count-batch", "index-count-batch-8",
     ["ns_per_query_random"], "≥", 6.0, ["mouse-annotation", "bedtools-500k"]),
]


def figure_of(rows, name, column):
    """A row's figure in column (bytes per interval from bytes), or None;
    "fastest peer" names the fastest listing peer's."""
    if name == "fastest peer":
        row = fastest(rows, column, peers_only=True)
    else:
        row = next((r for r in rows if r["structure"] == name), None)
    if row is None:
        return None
    if column == "bytes_per_interval":
        return row["bytes"] / row["intervals"] if row["bytes"] and row["intervals"] else None
    return row[column]


def library_targets(outcomes):
    """Per library target, its worst figure over the pairs it applies to."""
    targets = []
    for what, top, bottom, columns, op, bound, pairs in LIBRARY_TARGETS:
        values = []
        for outcome in outcomes:
            if not outcome.rows or (pairs and outcome.pair.name not in pairs):
                continue
            for column in columns:
                a = figure_of(outcome.rows, top, column)
                b = figure_of(outcome.rows, bottom, column) if bottom else 1.0
                if a is not None and b:
                    order = {"ns_per_query": ", as given",
                             "ns_per_query_random": ", random order"}.get(column, "")
                    values.append((a / b, outcome.pair.name + order))
        if values:
            worst = (min if op == "≥" else max)(values)
            over = sum(1 for v, _w in values if not Target.CHECKS[op](v, bound))
            targets.append(Target(what, worst[0], op, bound,
                                  f"worst: {worst[1]}; missed in {over} of {len(values)}"))
    return targets


def index_lines(outcomes):
    """The index against the best peer of every pair, its targets, and the
    bytes it holds part by part."""
    measured = [(o.pair.name, index_against_peers(o.rows)) for o in outcomes if o.rows]
    measured = [(name, found) for name, found in measured if found]
    if not measured:
        return []
    rows = [[name] + [DASH if c not in found else f"{found[c][2]:.2f} ({found[c][1]['structure']})"
                      for _what, c, _p, _b in INDEX_MEASURES] for name, found in measured]
    lines = ["## The index against the peers", "",
             f"`{INDEX}`, the library's interval index, divided by the best peer of each "
             "pair in each measure: the fastest per query in each order, the "
             "fastest-building, the smallest. Below 1 the index does better.", ""]
    lines += table(["pair", *(f"{what} ÷ {peer}" for what, _c, peer, _b in INDEX_MEASURES)],
                   rows, "l" + "r" * len(INDEX_MEASURES)) + [""]
    skipped = sorted({o.pair.name for o in outcomes} - {name for name, _f in measured})
    note = (f"Pairs not counted (failed, or without the index or a peer): "
            f"{', '.join(skipped)}." if skipped else None)
    return lines + target_lines(index_targets(outcomes), "### Targets", note) \
        + target_lines(library_targets(outcomes), "### The library's targets",
                       "Each figure is the worst over the pairs it applies to; rows "
                       "of a peer this build lacks leave it out.") \
        + parts_lines(outcomes)


def parts_lines(outcomes):
    """The index's bytes per interval, part by part, one row per pair."""
    found = [(o.pair.name, o.parts[INDEX]) for o in outcomes if o.rows and INDEX in o.parts]
    if not found:
        return []
    names = [name for name, _value in found[0][1]]
    rows = [[pair] + [number(dict(parts).get(n)) for n in names]
            + [number(sum(v for _n, v in parts))] for pair, parts in found]
    return ([f"What `{INDEX}` holds, bytes per interval, part by part (docs/library.md "
             "says what each part is):", ""]
            + table(["pair", *names, "all"], rows, "l" + "r" * (len(names) + 1)) + [""])


# ---------------------------------------------------------------- runs


class Outcome:
    """What one pair's run gave: the rows of the structures measured, or the
    message it failed with; the structures that failed in it with their
    reasons; stabbing-compare's own summary of what it read (its output
    line starting "dataset ", when it printed one); and the bytes per
    interval, part by part, of the structures that tell them (the index)."""

    def __init__(self, pair, command, seconds, rows=None, message=None, summary=None,
                 failed=(), parts=None):
        self.pair, self.command, self.seconds = pair, command, seconds
        self.rows, self.message, self.summary = rows, message, summary
        self.failed = list(failed)
        self.parts = parts or {}


def run_pair(compare, structures, pair, intervals, points, tsv, log, timeout):
    command = [compare, "--dataset", pair.name, "--tsv", tsv, "--seed", "1", intervals,
               *points]
    if os.path.exists(tsv):
        os.remove(tsv)
    started = time.monotonic()
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False,
                              timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return Outcome(pair, command, time.monotonic() - started,
                       message=f"stopped after {timeout} seconds")
    except OSError as error:
        return Outcome(pair, command, 0, message=f"cannot run {compare}: {error.strerror}")
    seconds = time.monotonic() - started
    with open(log, "w", encoding="utf-8") as out:
        out.write(f"$ {shlex.join(command)}\n{done.stdout}{done.stderr}"
                  f"exit status {done.returncode}\n")
    if done.returncode != 0:
        message = done.stderr.strip().splitlines()[-5:] or ["(no message)"]
        return Outcome(pair, command, seconds,
                       message=f"exit status {done.returncode}: " + " / ".join(message))
    try:
        summary = next((line.strip() for line in (done.stdout + done.stderr).splitlines()
                        if line.startswith("dataset ")), None)
        rows, failed = split_failed(parse_tsv(tsv, structures))
        parts = parts_of(done.stdout)
    except ReportError as error:
        return Outcome(pair, command, seconds, message=str(error))
    if not rows:
        return Outcome(pair, command, seconds, failed=failed,
                       message="every structure failed: " + "; ".join(
                           f"{name}: {reason}" for name, reason in failed))
    return Outcome(pair, command, seconds, rows=rows, summary=summary, failed=failed,
                   parts=parts)


def run_repeated(compare, structures, pair, intervals, points, folder, timeout,
                 repetitions):
    """run_pair repetitions times, each run's table and output kept as
    NAME.K.tsv and NAME.K.log in folder; the outcome holds the medians."""
    outcomes = []
    for k in range(1, repetitions + 1):
        base = os.path.join(folder, f"{pair.name}.{k}" if repetitions > 1 else pair.name)
        outcome = run_pair(compare, structures, pair, intervals, points, base + ".tsv",
                           base + ".log", timeout)
        if outcome.rows is None:
            return outcome
        outcomes.append(outcome)
    failed = {}
    for outcome in outcomes:
        for name, reason in outcome.failed:
            failed.setdefault(name, reason)
    measured_in_all = [[r for r in o.rows if r["structure"] not in failed] for o in outcomes]
    first = outcomes[0]
    return Outcome(pair, first.command, sum(o.seconds for o in outcomes),
                   rows=median_rows(measured_in_all), summary=first.summary,
                   failed=failed.items(), parts=first.parts)


def write_one_interval_sequences(path, sequences=PER_SEQUENCE_COUNT):
    """A BED file of that many sequences with one interval each."""
    with open(path, "w", encoding="utf-8") as bed:
        bed.writelines(f"sequence_{k}\t{k % 97}\t{k % 97 + 100}\n" for k in range(sequences))


def per_sequence_lines(outcome):
    """The table of the run over one-interval sequences: its build time per
    interval is the build time per sequence."""
    lines = ["## Cost per sequence", "",
             "Every structure is built once per sequence. One run over "
             f"{PER_SEQUENCE_COUNT:,} sequences of one interval each measures that fixed "
             "cost: its build time per interval is the build time per sequence.", ""]
    if outcome is None:
        return lines + ["(Not measured in this run.)", ""]
    if not outcome.rows:
        return lines + [f"**Failed**: {outcome.message}", ""]
    rows = sorted(outcome.rows, key=lambda r: (r["build_ns_per_interval"] is None,
                                               r["build_ns_per_interval"] or 0))
    lines += table(["structure", "threads", "build µs per sequence"],
                   [[label(r), count(r.get("threads")),
                     number(None if r["build_ns_per_interval"] is None
                            else r["build_ns_per_interval"] / 1000)] for r in rows], "lrr")
    return lines + [f"- {name}: failed, {reason}" for name, reason in outcome.failed] + [""]


# ---------------------------------------------------------------- the page


def peer_packages(structures):
    """PEER_PACKAGES and those of the catalog's peers, each once."""
    return PEER_PACKAGES + [p for p in structures.packages() if p not in PEER_PACKAGES]


def library_lines(context, outcomes):
    structures = context["catalog"]
    built = structures.packages()
    rows = []
    for package in peer_packages(structures):
        names = built.get(package, [])
        licences = sorted({structures.get(n).licence for n in names
                           if structures.get(n).licence})
        rows.append([package, context["peers"].get(package, "not installed"),
                     ", ".join(names) or DASH, ", ".join(licences) or DASH])
    measured = sorted({r["structure"] for o in outcomes if o.rows for r in o.rows
                       if is_peer(r)})
    return (["## Libraries", "",
             "Peer libraries come from Debian's packages; a peer is measured only when "
             "stabbing-compare was built with it (its `--list` names them).", ""]
            + table(["package", "version", "peers in this build", "licence"], rows, "llll")
            + ["", "Peers measured: " + (", ".join(measured) if measured else "none") + ".",
               ""])


def failed_lines(outcomes):
    """The pairs that failed and the structures that failed in a pair."""
    lines = [f"- **{o.pair.name}**: {o.message}" for o in outcomes if o.rows is None]
    lines += [f"- **{o.pair.name}**, {name}: {reason}" for o in outcomes if o.rows
              for name, reason in o.failed]
    return ["## Failed", ""] + lines + [""] if lines else []


def display_command(command):
    return shlex.join(["stabbing-compare", *(display(a) if os.path.isabs(a) else a
                                             for a in command[1:])])


def pair_lines(outcome, figures, measured_anywhere):
    """One pair's section: what it read, its table, the index against every
    peer, its figure."""
    lines = [f"## {outcome.pair.name}", "", outcome.pair.about + ".", "",
             f"`{display_command(outcome.command)}` ({outcome.seconds:.0f} s)", ""]
    if outcome.rows is None:
        return lines + [f"**Failed**: {outcome.message}", ""]
    if outcome.summary:
        lines += [f"stabbing-compare: “{outcome.summary}”; reading the files took "
                  f"{number(outcome.rows[0]['read_seconds'])} s.", ""]
    lines += dataset_table(outcome.rows) + [""]
    lines += [f"- **Failed**: {name}, {reason}." for name, reason in outcome.failed]
    failed = {name for name, _reason in outcome.failed}
    absent = sorted(measured_anywhere - {r["structure"] for r in outcome.rows} - failed)
    if absent:
        lines += [f"- Not measured in this pair: {', '.join(absent)} (stabbing-compare "
                  "runs brute force only below its --brute-force-limit)."]
    if outcome.failed or absent:
        lines += [""]
    peer_table = index_peer_table(outcome.rows)
    if peer_table:
        lines += peer_table + [""]
    return lines + figure_lines(figures.get(outcome.pair.name),
                                f"{outcome.pair.name}: time per structure")


def render(context, outcomes):
    """The whole report as Markdown lines."""
    runs = context["repetitions"]
    lines = ["# Stabbing on real interval data", ""]
    lines += made_by(context["command"], context["date"], context["quick"], "few query points")
    lines += context["machine"].lines([
        "Threads: every structure, the peers included, is built and queried on one "
        "thread (stabbing-compare limits the libraries' own thread pools to it); each "
        "table's *threads* column gives the process's threads after the build and the "
        "timed passes of that row."])
    lines += library_lines(context, outcomes)
    lines += datasets.data_table(context["manifest"], context["used"], context["shapes"])
    lines += context["derived"].lines() + [""]
    lines += ["## Pairs", "",
              ("One stabbing-compare run per pair" if runs == 1 else
               f"{runs} stabbing-compare runs per pair, every time and build figure the "
               f"median of the {runs}") + ", with `--seed 1`. `ns/query` times the points "
              "in the order given, `random order` the same points shuffled. Peers are "
              f"marked; {listing(context['catalog'].own)} are the project's own. A ratio "
              "below 1 means faster than the fastest peer.", ""]
    lines += summary_table(outcomes) + [""]
    lines += index_lines(outcomes) + failed_lines(outcomes)
    lines += included(FINDINGS, "## Findings")
    lines += per_sequence_lines(context.get("per_sequence"))
    measured_anywhere = {r["structure"] for o in outcomes if o.rows for r in o.rows}
    for outcome in outcomes:
        lines += pair_lines(outcome, context["figures"], measured_anywhere)
    return lines


def draw_figures(outcomes, output):
    """{pair: (figure file, None or why it was not drawn)}."""
    figures = {}
    for outcome in outcomes:
        if not outcome.rows:
            continue
        name = f"real-data-{outcome.pair.name}.png"
        as_given, random_order, unit = metric(outcome.rows)
        rows = by_metric(outcome.rows)
        script = bar_chart(name, f"{outcome.pair.name}: {unit}, lower is faster", unit,
                           [label(r) for r in rows],
                           [("points as given", [r[as_given] for r in rows]),
                            ("random order", [r[random_order] for r in rows])])
        figures[outcome.pair.name] = (name, "no structure has a positive time"
                                      if script is None else draw(script, output))
    return figures


# ---------------------------------------------------------------- main


def prepare(derived, quick):
    """[(pair, intervals path, point arguments)]."""
    plans = []
    for pair in PAIRS:
        intervals = derived.interval_file(pair.intervals)
        if pair.starts_of:
            points = datasets.cached_file(derived.cache, derived.manifest[pair.starts_of])
            if quick:
                points = derived.derive(
                    f"quick-{pair.starts_of}.bed", pair.starts_of,
                    lambda s, t: datasets.every_kth_line(s, t, QUICK_POINTS),
                    f"every k-th line of {pair.starts_of}, about {QUICK_POINTS:,} points")
            arguments = ["--starts-of", points]
        else:
            arguments = ["--random-points", str(QUICK_POINTS if quick else RANDOM_POINTS)]
        plans.append((pair, intervals, arguments))
    return plans


def parse_arguments(argv):
    parser = report_options("real-data-report", __doc__, DEFAULT_OUTPUT,
                            [p.name for p in PAIRS], "about 10,000 query points per pair")
    repetitions_option(parser, 3, 3, "runs per pair")
    parser.add_argument("--compare", metavar="PATH",
                        help="the stabbing-compare to run (default: $STABBING_COMPARE, or "
                             "build/release/stabbing-compare, brought up to date)")
    parser.add_argument("--timeout", type=float, default=3600, metavar="S",
                        help="a run still going after S seconds fails (default 3600)")
    parser.add_argument("--superintervals", metavar="DIR",
                        help="the folder of superintervals.hpp: its rows are added (a "
                             "build of its own, in build/real-data-peers)")
    parser.add_argument("--cgranges", metavar="DIR",
                        help="the folder of cgranges' IITree.h: the same")
    return parse_report_options(parser, argv, 3, 3)


PEERS_BUILD = os.path.join(ROOT, "build", "real-data-peers")


def peers_compare(superintervals, cgranges):
    """With the folders of the published peers, a stabbing-compare built
    with them, in a build folder of its own; None without them."""
    if not superintervals and not cgranges:
        return None
    options = [f"-DSTABBING_SUPERINTERVALS_INCLUDE_DIR={os.path.abspath(superintervals or '')}"
               if superintervals else "-DSTABBING_SUPERINTERVALS_INCLUDE_DIR=",
               f"-DSTABBING_CGRANGES_DIR={os.path.abspath(cgranges or '')}"
               if cgranges else "-DSTABBING_CGRANGES_DIR="]
    subprocess.run(["cmake", "--preset", "release", "-B", PEERS_BUILD, *options],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", PEERS_BUILD, "--target", "stabbing-compare",
                    "-j8"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(PEERS_BUILD, "stabbing-compare")


def main(argv):
    arguments = parse_arguments(argv)
    if not fetch_data.ensure(arguments.cache, arguments.no_fetch, "real-data-report"):
        return 1
    try:
        derived = datasets.Derived(arguments.cache, datasets.read_manifest(arguments.cache))
        plans = prepare(derived, arguments.quick)
    except (DataError, ManifestError, OSError, KeyError) as error:
        print(f"real-data-report: {error}", file=sys.stderr)
        return 1
    plans = [p for p in plans if not arguments.only or p[0].name in arguments.only]
    try:
        compare = arguments.compare or peers_compare(arguments.superintervals,
                                                     arguments.cgranges)
        compare = catalog.compare_executable(compare, up_to_date=True)
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"real-data-report: cannot build stabbing-compare: {error}", file=sys.stderr)
        return 1
    try:
        structures = catalog.from_compare(compare)
    except catalog.CatalogError as error:
        print(f"real-data-report: the structures are not known: {error}", file=sys.stderr)
        return 1
    tsv = os.path.join(arguments.output, "tsv")
    os.makedirs(tsv, exist_ok=True)
    used = [d.name for d in datasets.DATASETS
            if any(d.name in (p.intervals, p.starts_of) for p, _i, _a in plans)]
    host = Machine(os.path.dirname(os.path.abspath(compare)))
    context = {
        "command": shlex.join(["tools/real-data-report", *argv]),
        "date": time.strftime("%Y-%m-%d %H:%M %Z"), "quick": arguments.quick,
        "repetitions": arguments.repetitions, "machine": host, "catalog": structures,
        "peers": package_versions(peer_packages(structures)),
        "manifest": derived.manifest, "used": used, "derived": derived,
        "shapes": {p.intervals: datasets.interval_shape(i) for p, i, _a in plans},
    }
    host.before()
    outcomes = []
    for pair, intervals, points in plans:
        print(f"real-data-report: {pair.name}", flush=True)
        outcome = run_repeated(compare, structures, pair, intervals, points, tsv,
                               arguments.timeout, arguments.repetitions)
        if outcome.rows is None:
            print(f"real-data-report: {pair.name} failed: {outcome.message}",
                  file=sys.stderr)
        outcomes.append(outcome)
    print("real-data-report: cost per sequence", flush=True)
    path = os.path.join(arguments.output, PER_SEQUENCE_FILE)
    write_one_interval_sequences(path)
    context["per_sequence"] = run_repeated(
        compare, structures, datasets.Pair("per-sequence", None), path,
        ["--random-points", str(PER_SEQUENCE_COUNT)], tsv, arguments.timeout,
        arguments.repetitions)
    host.after()
    context["figures"] = draw_figures(outcomes, arguments.output)
    write_report(render(context, outcomes), os.path.join(arguments.output, REPORT_NAME),
                 [name for name, problem in context["figures"].values() if problem is None],
                 arguments.update_docs)
    return 0

