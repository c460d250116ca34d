"""Runs the benchmark suite and writes the performance report.

Builds the suite (stabbing-suite, with stabbing-compare, whose --list --json
names the structures), runs it K times per benchmark and writes suite.json,
suite-run.json (the load readings and what the suite left out) and
performance.md with its figures: the headline table, the targets met or
missed, the hand-written findings of bench/, and every query, construction
and throughput table. The report and standard error warn when the machine
was busy: a load before the run, or other processes' CPU use during it,
above half the logical cores. docs/benchmark.md says how to read it.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time

from . import REPORTS, ROOT, build, catalog, machine, suite_results
from .charts import Series, draw, line_chart, style, time_unit
from .suite_results import FLOOR, HEADLINE, best_baseline, median, speedups
from .text import (DASH, Target, included, number, power_of_ten, table, target_lines,
                   display)

SUITE = os.path.join(ROOT, "build", "release", "stabbing-suite")
DEFAULT_OUTPUT = os.path.join(ROOT, "build", "bench-report")
BENCH = os.path.join(ROOT, "bench")
LEFT_OUT = "left out: "
LAYOUT_TITLE = "## What the layout changes and what it does not"

# The report's own choices, by name: which structures its targets are about
# and what they are measured against. Which names are baselines, count
# inspections or may be shared by threads, and the order of the rows, come
# from the catalog (see suite_results.Results).
FOREST, COMPACT, INDEX = "forest", "compact-forest", "index"
# The baseline the compact forest's query and throughput targets and the
# headline's bytes are set against.
REFERENCE_BASELINE = "back-links"
MILLION = 1000000

WORKLOADS = {
    "uniform": "uniform endpoints",
    "exponential": "exponential lengths (mean about 1000)",
    "spanning": "exponential lengths plus a few intervals spanning the whole range",
    "nested": "nested intervals, each inside the previous",
    "identical": "many identical intervals",
}


def describe(workload):
    return WORKLOADS.get(workload, workload)


# ---------------------------------------------------------------- running


def run(command, **kwargs):
    print("+", " ".join(command), file=sys.stderr)
    return subprocess.run(command, check=True, **kwargs)


def parse_left_out(stderr):
    return [line[len(LEFT_OUT):] for line in stderr.splitlines() if line.startswith(LEFT_OUT)]


def run_suite(suite, filter_regex, repetitions, json_path):
    """Runs the suite; returns what suite-run.json records."""
    command = [suite, f"--benchmark_out={json_path}", "--benchmark_out_format=json",
               f"--benchmark_repetitions={repetitions}"]
    if repetitions > 1:
        command.append("--benchmark_display_aggregates_only=true")
    if filter_regex:
        command.append(f"--benchmark_filter={filter_regex}")
    before, busy_before = machine.load_average(), machine.busy_cpu_seconds()
    own_before = machine.children_cpu_seconds()
    started = time.monotonic()
    result = run(command, cwd=ROOT, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - started
    after, busy_after = machine.load_average(), machine.busy_cpu_seconds()
    own_after = machine.children_cpu_seconds()
    sys.stderr.write(result.stderr)
    others = None
    if busy_before is not None and busy_after is not None and wall > 0:
        others = max(0.0, (busy_after - busy_before - (own_after - own_before)) / wall)
    return {"filter": filter_regex, "repetitions": repetitions, "cores": os.cpu_count(),
            "load_before": before, "load_after": after, "seconds": wall,
            "suite_cpu_seconds": own_after - own_before, "others_busy_cores": others,
            "left_out": parse_left_out(result.stderr)}


def run_record_path(json_path):
    base, _extension = os.path.splitext(json_path)
    return base + "-run.json"


def busy_warnings(record):
    """The warnings the load readings call for (empty when quiet)."""
    if not record or not record.get("cores"):
        return []
    cores, half = record["cores"], record["cores"] / 2
    warnings = []
    before = record.get("load_before")
    if before and before[0] > half:
        warnings.append(f"the 1-minute load average before the run was {before[0]:.2f}, "
                        f"above half of the {cores} logical cores")
    others = record.get("others_busy_cores")
    if others is not None and others > half:
        warnings.append(f"other processes kept {others:.1f} cores busy on average during "
                        f"the run, more than half of the {cores} logical cores")
    return warnings


# ---------------------------------------------------------------- the page


def load_lines(record):
    if not record or record.get("load_before") is None:
        return ["- Load: not recorded for this run."]
    before = machine.format_load(record["load_before"])
    after = machine.format_load(record.get("load_after"))
    lines = [f"- Load average (1, 5, 15 minutes): {before} before the run; {after} after "
             "it (this reading includes the suite's own threads)."]
    if record.get("others_busy_cores") is not None:
        lines.append(f"- Other processes during the run: {record['others_busy_cores']:.2f} "
                     f"cores busy on average over {record['seconds']:.1f} s; the suite used "
                     f"{record['suite_cpu_seconds']:.1f} CPU seconds.")
    lines.append(f"- Busy rule: the 1-minute load before the run, or the other processes' "
                 f"average during it, above half of the {record['cores']} logical cores.")
    return lines


def machine_section(context, record):
    version, options = machine.compiler_and_flags(build.RELEASE, "-O3 -DNDEBUG")
    cpus = context.get("num_cpus", 1)
    caches = ", ".join(f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
                       + (f" ×{cpus // max(1, c['num_sharing'])}" if c.get("num_sharing") else "")
                       for c in context.get("caches", []))
    lines = ["## Machine and build", "",
             f"- CPU: {machine.cpu_model('unknown CPU')}, {cpus} logical cores at "
             f"{context.get('mhz_per_cpu')} MHz; caches: {caches}",
             f"- Compiler: {version or 'unknown'}",
             f"- Flags: `{options} -std=c++20` (the `release` preset)",
             f"- Google Benchmark (Debian's package, built as "
             f"{context.get('library_build_type', 'unknown')}), run on {context.get('date', '')}; "
             "one thread except the throughput benchmark; cores not isolated."]
    return lines + load_lines(record) + [""]


def structure_lines(results):
    """What the structures are, from the catalog: the project's own in the
    order of the rows, then the baselines."""
    catalog_ = results.catalog
    own = results.sorted_structures(n for n in catalog_.own if not results.is_baseline(n))
    index = "the library's interval index, asked through its public interface"
    rows = [[f"`{name}`", catalog_.title(name) or (index if name == INDEX else DASH)]
            for name in own]
    rows += [[f"`{name}`", f"baseline: {catalog_.title(name) or name}"]
             for name in results.sorted_structures(results.baselines())]
    rows.append(["`floor`", "the answers of the batch computed ahead, one contiguous "
                 "stretch per query point, copied into the results: a bound, not a "
                 "competitor"])
    return table(["structure", "what it is"], rows, "ll") + [""]


def measured_lines(results):
    return ["## What is measured", "",
            "Workloads come from the benchmark's own generator and drawing rules with "
            "range = 2n. One iteration of a query benchmark asks a whole batch of query "
            "points, the same for every structure of a workload, in drawing order (random) "
            "or sorted ascending. Construction is timed alone. The throughput benchmark "
            "runs T threads querying one shared structure. docs/benchmark.md says how to "
            "read the tables.", ""] + structure_lines(results)


def headline_size(results, workload, structures):
    """The largest n of the workload where every headline structure and the
    floor answered random-order queries."""
    sizes = {k[3] for k in results.queries if k[0] == workload and k[1] == "random"}
    good = [n for n in sizes
            if all(results.query(workload, "random", s, n) for s in structures + [FLOOR])]
    return max(good) if good else None


def bytes_per_interval(results, structure, n, workload="exponential"):
    """Bytes the build of n intervals holds, divided by n, or None."""
    held = median(results.builds.get((workload, structure, n)), "bytes")
    return None if held is None else held / n


def exponential_query(results, order, structure, n):
    return median(results.query("exponential", order, structure, n), "ns_per_query")


def headline_table(results):
    """Per workload the headline structures, the best baseline and the floor
    at its largest n; their construction; the bytes they hold."""
    have = {k[2] for k in results.queries}
    structures = [s for s in HEADLINE if s in have]
    if not structures:
        return []
    rows = []
    for workload in results.workloads():
        n = headline_size(results, workload, structures)
        if n is None:
            continue
        best = best_baseline(results, workload, "random", n)
        figures = {s: results.query(workload, "random", s, n) for s in structures + [FLOOR]}
        reported = median(figures[FLOOR], "reported")
        for metric, what in (("ns_per_query", f"ns per query ({number(reported)} results)"),
                             ("ns_per_result", "ns per reported interval")):
            cells = [number(median(figures[s], metric)) for s in structures]
            if best is None:
                cells.append(DASH)
            else:
                value = median(results.query(workload, "random", best[0], n), metric)
                cells.append(f"{number(value)} ({best[0]})")
            cells.append(number(median(figures[FLOOR], metric)))
            rows.append([f"{workload}, n = {power_of_ten(n)}: {what}", *cells])
    for workload in results.workloads():
        cells, sizes = [], None
        for s in structures:
            built = sorted(n for (w, name, n) in results.builds if w == workload and name == s)
            if len(built) < 2:
                cells.append(DASH)
                continue
            first = median(results.builds[(workload, s, built[0])], "ns_per_n_plus_range")
            last = median(results.builds[(workload, s, built[-1])], "ns_per_n_plus_range")
            cell = f"{number(first)} → {number(last)}"
            # The row names the first structure's sizes; another's differ
            # only in a partial run, and then its cell says so.
            sizes = sizes or (built[0], built[-1])
            if sizes != (built[0], built[-1]):
                cell += f" (n = {power_of_ten(built[0])} → {power_of_ten(built[-1])})"
            cells.append(cell)
        if sizes:
            rows.append([f"{workload}, construction: ns per (n + range), n = "
                         f"{power_of_ten(sizes[0])} → {power_of_ten(sizes[1])}", *cells,
                         "", ""])
    held = {s: bytes_per_interval(results, s, MILLION) for s in structures + [REFERENCE_BASELINE]}
    if any(v is not None for v in held.values()):
        baseline = held[REFERENCE_BASELINE]
        rows.append(["exponential, n = 10^6: bytes held per interval",
                     *(number(held[s]) for s in structures),
                     DASH if baseline is None else f"{number(baseline)} ({REFERENCE_BASELINE})",
                     DASH])
    return (["Random query order; medians of the repetitions; the best baseline is the "
             "fastest per query of the baselines at that point.", ""]
            + table(["", *structures, "best baseline", "floor"], rows,
                    "l" + "r" * (len(structures) + 2)) + [""])


def with_spread(figure, scale=1.0):
    """Median, and the spread of the repetitions in brackets when known."""
    if figure is None:
        return DASH
    text = number(figure.median * scale)
    if figure.spread is not None:
        text += f" ({100 * figure.spread:.0f}%)" if figure.spread >= 0.01 \
            else f" ({100 * figure.spread:.1f}%)"
    return text


def query_tables(results):
    lines = [f"Time figures are medians of {results.repetitions} repetitions; in brackets "
             "their spread, (max − min) / median." if results.repetitions > 1 else
             "Time figures come from one repetition: no spread is known.", ""]
    for workload in results.workloads():
        for order in results.orders(workload):
            keys = sorted((k for k in results.queries if k[0] == workload and k[1] == order),
                          key=lambda k: (k[3], results.structure_order(k[2])))
            rows = []
            for key in keys:
                figures, own = results.queries[key], results.counts_inspections(key[2])
                rows.append([f"{key[3]:,}", key[2], number(median(figures, "reported")),
                             number(median(figures, "inspections")) if own else DASH,
                             number(suite_results.inspections_per_result(figures))
                             if own else DASH,
                             with_spread(figures["ns_per_query"]),
                             with_spread(figures["ns_per_result"]),
                             number(suite_results.ratio_to_floor(results, key)),
                             number(suite_results.ratio_to_best_baseline(results, key))])
            lines += [f"### Queries: {workload}, {order} query order", "",
                      f"{describe(workload).capitalize()}.", ""]
            lines += table(["n", "structure", "results/query", "inspections/query",
                            "inspections/result", "ns/query", "ns/result",
                            "× floor per result", "× best baseline per query"], rows,
                           "rlrrrrrrr") + [""]
    return lines


def build_tables(results):
    lines = []
    for workload in results.workloads():
        sizes = sorted({n for (w, _s, n) in results.builds if w == workload})
        if not sizes:
            continue
        names = results.sorted_structures({s for (w, s, _n) in results.builds if w == workload})
        rows = []
        for s in names:
            cells = []
            for n in sizes:
                b = results.builds.get((workload, s, n))
                cells.append(DASH if b is None else
                             f"{with_spread(b['ns_per_n_plus_range'])} ns, "
                             f"{number(median(b, 'bytes') / 2**20)} MiB")
            rows.append([s, *cells])
        lines += [f"### Construction: {workload}", "",
                  f"{describe(workload).capitalize()}. ns per (n + range) (spread in "
                  "brackets), and MiB held (array storage plus the pool blocks the build "
                  "takes).", ""]
        lines += table(["structure", *(f"n = {n:,}" for n in sizes)], rows,
                       "l" + "r" * len(sizes)) + [""]
    return lines


def throughput_absence(results, s):
    """Why a structure has no throughput row: the catalog's reason why threads
    may not share it; a scan, which the suite leaves out; a name the catalog
    lacks (the floor); else the run did not measure it."""
    reason = results.throughput_exclusion(s)
    if reason:
        return reason
    entry = results.catalog.get(s)
    if entry is None:
        return "not part of the suite's throughput benchmark"
    if entry.scans_everything:
        return "its queries scan every interval; the suite measures no scan's throughput"
    return "not measured in this run"


def throughput_exclusions(results):
    """'names: reason' for the structures absent from the throughput table,
    those with the same reason together: every structure of the project the
    catalog gives a reason for (whatever this run measured of it), then the
    others measured elsewhere in the run."""
    measured = {k[1] for k in results.throughput}
    serial = {s for s in results.catalog.own if results.throughput_exclusion(s)}
    others = ({k[2] for k in results.queries} | {k[1] for k in results.builds}
              | serial) - measured
    grouped = {}
    for s in results.sorted_structures(others):
        grouped.setdefault(throughput_absence(results, s), []).append(s)
    return [f"{', '.join(names)}: {reason}" for reason, names in grouped.items()]


def throughput_table(results):
    excluded = [f"- {item}" for item in throughput_exclusions(results)]
    if excluded:
        excluded = ["Left out of this table:", ""] + excluded + [""]
    rows = [[workload, structure, f"{n:,}", threads, with_spread(figure), number(speedup)]
            for (workload, structure, n), found in speedups(results).items()
            for threads, figure, speedup in found]
    if not rows:
        return ["No throughput benchmark in this run.", ""] + excluded
    return excluded + ["Queries per second over all threads (spread in brackets), and the "
                       "speed-up: the median with T threads over the median with one.", ""] \
        + table(["workload", "structure", "n", "threads", "queries per second", "speed-up"],
                rows, "llrrrr") + [""]


def left_out_lines(results, suite_lines):
    """The report's list of everything left out, with the reasons."""
    if suite_lines is None:
        lines = ["- The suite's own list was not recorded with this JSON."]
    elif not suite_lines:
        lines = ["- The suite left out no combination."]
    else:
        lines = [f"- {item}" for item in suite_lines]
    lines += [f"- throughput table: {item}" for item in throughput_exclusions(results)]
    return lines + [""]


# ---------------------------------------------------------------- targets


def query_row(order, n):
    return f"exponential, {order} order, n = {power_of_ten(n)}"


def forest_targets(results):
    """The forest: faster per query than every baseline; near the floor at
    10^6; construction per (n + range) growing at most twofold from 10^4 to
    10^6."""
    found = []
    ratios = [(suite_results.ratio_to_best_baseline(results, k), k) for k in results.queries
              if k[2] == FOREST]
    ratios = [(r, k) for r, k in ratios if r is not None]
    if ratios:
        worst, key = max(ratios)
        slower = sum(1 for r, _k in ratios if r >= 1)
        found.append(Target(f"`{FOREST}` per query ÷ the best baseline's, every row",
                            worst, "<", 1,
                            f"highest: {key[0]}, {key[1]} order, n = {power_of_ten(key[3])};"
                            f" not below 1 in {slower} of {len(ratios)} rows"))
    for order in results.orders("exponential"):
        value = suite_results.ratio_to_floor(results, ("exponential", order, FOREST, MILLION))
        if value is not None:
            found.append(Target(f"`{FOREST}` per reported interval ÷ the floor's", value,
                                "≤", 5, query_row(order, MILLION)))
    for workload in results.workloads():
        small = median(results.builds.get((workload, FOREST, 10000)), "ns_per_n_plus_range")
        large = median(results.builds.get((workload, FOREST, MILLION)), "ns_per_n_plus_range")
        if small and large:
            found.append(Target(f"`{FOREST}` construction per (n + range), 10^6 ÷ 10^4",
                                large / small, "≤", 2, workload))
    return found


def eight_threads(results, structure):
    """The speed-up of 8 threads over one at 10^6, or None."""
    rows = speedups(results).get(("exponential", structure, MILLION), [])
    return next((speedup for threads, _f, speedup in rows
                 if threads == 8 and speedup is not None), None)


def compact_targets(results):
    """The compact forest against the forest and back-links per query, its
    construction and memory, its throughput on 8 threads."""
    found = []
    forest = exponential_query(results, "random", FOREST, MILLION)
    compact = exponential_query(results, "random", COMPACT, MILLION)
    if forest and compact:
        found.append(Target(f"`{FOREST}` per query ÷ `{COMPACT}`'s", forest / compact, "≥",
                            2.5, query_row("random", MILLION)))
    for order in ("random", "ascending"):
        for n in (100000, MILLION, 10 * MILLION):
            compact = exponential_query(results, order, COMPACT, n)
            links = exponential_query(results, order, REFERENCE_BASELINE, n)
            if compact and links:
                found.append(Target(f"`{COMPACT}` per query ÷ `{REFERENCE_BASELINE}`'s",
                                    compact / links, "≤", 1.6, query_row(order, n)))
    builds = {n: median(f, "ns_per_n_plus_range") for (w, s, n), f in results.builds.items()
              if w == "exponential" and s == COMPACT}
    middle = builds.get(MILLION)
    if middle:
        found.append(Target(f"`{COMPACT}` construction, ns per (n + range)", middle, "≤", 20,
                            "exponential, n = 10^6"))
        for n in sorted(builds):
            if n != MILLION and 10000 <= n <= 10 * MILLION and builds[n] is not None:
                found.append(Target(f"`{COMPACT}` construction per (n + range) ÷ at 10^6",
                                    builds[n] / middle, "≤", 2,
                                    f"exponential, n = {power_of_ten(n)}"))
    held = bytes_per_interval(results, COMPACT, MILLION)
    if held is not None:
        found.append(Target(f"`{COMPACT}` bytes held per interval", held, "≤", 32,
                            "exponential, n = 10^6"))
    speedup = eight_threads(results, COMPACT)
    if speedup is not None:
        found.append(Target(f"`{COMPACT}` queries per second, 8 threads ÷ one", speedup,
                            "≥", 5, "exponential, n = 10^6"))
    return found


def index_targets(results):
    """The index against the compact forest: its query within 1.1 times at
    10^6 and 10^7 in random order, its build at 10^6 at most half, and its
    queries through the interface within 1.2 times at 10^6 in every order."""
    found = []
    checks = [("random", n, 1.1, "") for n in (MILLION, 10 * MILLION)]
    checks += [(order, MILLION, 1.2, " (the interface)")
               for order in results.orders("exponential")]
    for order, n, bound, how in checks:
        mine = exponential_query(results, order, INDEX, n)
        compact = exponential_query(results, order, COMPACT, n)
        if mine and compact:
            found.append(Target(f"`{INDEX}` per query ÷ `{COMPACT}`'s{how}", mine / compact,
                                "≤", bound, query_row(order, n)))
    mine = median(results.builds.get(("exponential", INDEX, MILLION)), "ns_per_n_plus_range")
    compact = median(results.builds.get(("exponential", COMPACT, MILLION)),
                     "ns_per_n_plus_range")
    if mine and compact:
        found.append(Target(f"`{INDEX}` construction ÷ `{COMPACT}`'s", mine / compact, "≤",
                            0.5, "exponential, n = 10^6"))
    return found


def targets(results):
    return forest_targets(results) + compact_targets(results) + index_targets(results)


# ---------------------------------------------------------------- figures


def query_figure(results, workload, name):
    """One workload's query time per reported interval against n, random
    order: the script, or None when nothing is drawn."""
    series = []
    for s in sorted({k[2] for k in results.queries if k[0] == workload},
                    key=results.structure_order):
        rows = sorted((k[3], f["ns_per_result"]) for k, f in results.queries.items()
                      if k[0] == workload and k[1] == "random" and k[2] == s
                      and f["ns_per_result"] is not None)
        series.append((s, rows))
    values = [v * 1e-9 for _s, rows in series for _n, f in rows for v in (f.low, f.high)]
    if not values:
        return None
    unit, size = time_unit(values)
    scale = 1e-9 / size
    points = sorted({int(f["points"].median) for k, f in results.queries.items()
                     if k[0] == workload and k[1] == "random"})
    batch = f"{points[0]:,}" + ("" if len(points) == 1 else f" to {points[-1]:,}")
    title = (f"Query time per reported interval: {describe(workload)}, range = 2n\n"
             f"random query order, {batch} query points per batch; median of "
             f"{results.repetitions} repetitions, bars from min to max")
    lines = [Series(s, [(n, f.median * scale, f.low * scale, f.high * scale)
                        for n, f in rows], style(s)) for s, rows in series]
    return line_chart([name], title, "n (intervals)", f"{unit} per reported interval", lines)


def throughput_figure(results, name):
    table_ = speedups(results)
    several = len({k[0] for k in table_}) > 1
    dashes, lines = {}, []
    for (workload, s, n), rows in table_.items():
        points = [(t, u) for t, _f, u in rows if u is not None]
        if points:
            dashes[s] = dashes.get(s, 0) + 1
            label = f"{s}, n = {n:,}" + (f" ({workload})" if several else "")
            lines.append(Series(label, points, f"{style(s)} dashtype {dashes[s]}"))
    return line_chart([name], "Throughput: queries per second with T threads over one "
                      f"thread's\nmedian of {results.repetitions} repetitions, one shared "
                      "structure per (structure, n)", "threads", "speed-up over one thread",
                      lines, exact_x=True, diagonal="ideal (T×)", key="top left")


def draw_figures(results, folder):
    """Draws every figure into folder; returns the Markdown that shows them."""
    lines = []
    wanted = [(f"performance-{w}.png", query_figure(results, w, f"performance-{w}.png"),
               f"Query time per reported interval, {w}") for w in results.workloads()]
    wanted.append(("performance-throughput.png",
                   throughput_figure(results, "performance-throughput.png"),
                   "Throughput speed-up over one thread"))
    for name, script, alt in wanted:
        if script is None:
            continue
        problem = draw(script, folder)
        if problem:
            print(f"bench-report: {name} was not drawn: {problem}", file=sys.stderr)
        else:
            lines += [f"![{alt}]({name})", ""]
    return lines


def compose(results, record, figure_lines, json_name, bench=BENCH):
    lines = ["# Performance", "",
             "Made by `tools/bench-report` from the Google Benchmark suite in `bench/` "
             f"(its output: `{json_name}`). The tables and targets are computed from that "
             "output; the findings are written by hand.", ""]
    warnings = busy_warnings(record)
    if warnings:
        lines += ["> **Warning: the machine was busy** — " + "; ".join(warnings)
                  + ". The times below may be disturbed.", ""]
    if record and record.get("filter"):
        lines += [f"> Partial run: only benchmarks matching `{record['filter']}`.", ""]
    lines += machine_section(results.context, record) + measured_lines(results)
    lines += ["## Summary", ""] + headline_table(results)
    lines += target_lines(targets(results))
    lines += included(os.path.join(bench, "findings.md"))
    lines += included(os.path.join(bench, "layout.md"), LAYOUT_TITLE)
    lines += ["## Figures", ""] + (figure_lines or ["No figure was drawn.", ""])
    lines += ["## Queries", ""] + query_tables(results)
    lines += ["## Construction", ""] + build_tables(results)
    lines += ["## Throughput", ""] + throughput_table(results)
    lines += ["## Left out", ""] + left_out_lines(
        results, record.get("left_out") if record else None)
    return "\n".join(lines).rstrip("\n") + "\n"


# ---------------------------------------------------------------- main


def positive(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a whole number") from None
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="bench-report", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--filter", default="", metavar="REGEX",
                        help="only the benchmarks whose names this finds (default: all)")
    parser.add_argument("--repetitions", type=positive, default=3, metavar="K",
                        help="repetitions of every benchmark (default 3)")
    parser.add_argument("-o", "--output-dir", default=DEFAULT_OUTPUT, metavar="DIR",
                        help="output folder (default build/bench-report)")
    parser.add_argument("--from-json", metavar="FILE",
                        help="report on this earlier suite.json (with its suite-run.json "
                             "when present) instead of running")
    parser.add_argument("--suite", metavar="PATH",
                        help="run this suite executable, without building")
    parser.add_argument("--catalog", metavar="SOURCE",
                        help="the stabbing-compare whose --list --json names the "
                             "structures, or a .json file of its output")
    parser.add_argument("--update-docs", action="store_true",
                        help="write the report and its figures to docs/reports/ "
                             "(an unfiltered run only)")
    arguments = parser.parse_args(argv)
    if arguments.update_docs and arguments.filter:
        parser.error("--update-docs needs an unfiltered run; drop --filter")
    if arguments.filter:
        try:
            re.compile(arguments.filter)
        except re.error as error:
            parser.error(f"--filter: {error}")
    return parser, arguments


def main(argv):
    parser, arguments = parse_arguments(argv)
    output = os.path.abspath(arguments.output_dir)
    os.makedirs(output, exist_ok=True)
    record, name_filter = None, None
    if arguments.from_json:
        json_path = arguments.from_json
        if os.path.exists(run_record_path(json_path)):
            with open(run_record_path(json_path), encoding="utf-8") as source:
                record = json.load(source)
        if arguments.update_docs and record and record.get("filter"):
            parser.error(f"--update-docs: {json_path} comes from a run filtered by "
                         f"'{record['filter']}'")
        name_filter = re.compile(arguments.filter) if arguments.filter else None
    else:
        json_path = os.path.join(output, "suite.json")
        suite = os.path.abspath(arguments.suite) if arguments.suite else None
        if suite is None:
            build.build(["stabbing-suite", "stabbing-compare"])
            suite = SUITE
    try:
        structures = catalog.load(arguments.catalog)
    except catalog.CatalogError as error:
        print(f"bench-report: the structures are not known: {error}", file=sys.stderr)
        return 1
    if not arguments.from_json:
        record = run_suite(suite, arguments.filter, arguments.repetitions, json_path)
        with open(run_record_path(json_path), "w", encoding="utf-8") as out:
            json.dump(record, out, indent=1)
    try:
        with open(json_path, encoding="utf-8") as source:
            results = suite_results.load(json.load(source), structures, name_filter)
    except (OSError, ValueError, KeyError) as error:
        print(f"bench-report: cannot read {json_path}: {error}", file=sys.stderr)
        return 1
    for warning in busy_warnings(record):
        print(f"bench-report: warning: the machine was busy: {warning}", file=sys.stderr)
    folder = REPORTS if arguments.update_docs else output
    os.makedirs(folder, exist_ok=True)
    text = compose(results, record, draw_figures(results, folder),
                   display(os.path.abspath(json_path)))
    with open(os.path.join(folder, "performance.md"), "w", encoding="utf-8") as out:
        out.write(text)
    print(f"wrote {os.path.join(folder, 'performance.md')}")
    return 0
