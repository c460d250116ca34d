"""Reads the Google Benchmark JSON of the stabbing suite into per-benchmark
figures (median and spread over the repetitions) and computes the ratios the
report tables. Pure functions: no files are written, nothing is run.

Benchmark names the suite uses (extra tokens such as min_time:0.500 or
real_time are ignored):

    build/<workload>/<structure>/<n>
    query/<workload>/<order>/<structure>/<n>
    throughput/<workload>/<structure>/<n>/real_time/threads:<T>
"""

import re
import statistics

FLOOR = "floor"  # the suite's bound, not a structure of the catalog
# The report's choice of the structures it leads with: their rows come
# first, the headline table is about them. Every
# other fact about a structure (its place, whether it is a baseline, counts
# inspections or may be shared by threads) comes from the catalog.
HEADLINE = ["forest", "compact-forest", "index"]
KNOWN_WORKLOADS = ["uniform", "exponential", "spanning", "nested", "identical"]
ORDERS = ["random", "ascending"]

_IGNORED = re.compile(r"^(real_time|manual_time|process_time)$|^[a-z_]+:")
_THREADS = re.compile(r"(?:^|/)threads:(\d+)")


class Figure:
    """Median of the repetitions of one measured figure, with their range."""

    def __init__(self, values):
        self.values = sorted(values)
        self.median = statistics.median(self.values)
        self.low, self.high = self.values[0], self.values[-1]

    @property
    def spread(self):
        """(max - min) / median; None for one repetition or a zero median."""
        if len(self.values) < 2 or self.median == 0:
            return None
        return (self.high - self.low) / abs(self.median)

    def __repr__(self):
        return f"Figure({self.values})"


def workload_order(name):
    if name in KNOWN_WORKLOADS:
        return (0, KNOWN_WORKLOADS.index(name), name)
    return (1, 0, name)


def order_order(name):
    return (ORDERS.index(name), name) if name in ORDERS else (len(ORDERS), name)


def parse_name(name, threads=None):
    """Returns (kind, key) or None for a name the suite does not use.
    Keys: build (workload, structure, n); query (workload, order,
    structure, n); throughput (workload, structure, n, threads)."""
    match = _THREADS.search(name)
    if match:
        threads = int(match.group(1))
    parts = [p for p in name.split("/") if p and not _IGNORED.match(p)]
    if not parts:
        return None
    kind, rest = parts[0], parts[1:]
    try:
        if kind == "build" and len(rest) == 3:
            return kind, (rest[0], rest[1], int(rest[2]))
        if kind == "query" and len(rest) == 4:
            return kind, (rest[0], rest[1], rest[2], int(rest[3]))
        if kind == "throughput" and len(rest) == 3:
            return kind, (rest[0], rest[1], int(rest[2]), threads or 1)
    except ValueError:
        return None
    return None


def _metrics(kind, entry):
    """The figures of one benchmark entry, times in ns."""
    if kind == "build":
        return {"ns_per_n_plus_range": 1e9 * float(entry["time_per_n_plus_range"]),
                "bytes": float(entry["bytes"])}
    if kind == "query":
        reported = float(entry["reported_per_query"])
        return {"reported": reported,
                "inspections": float(entry["inspections_per_query"]),
                "ns_per_query": 1e9 * float(entry["time_per_query"]),
                "ns_per_result": (1e9 * float(entry["time_per_result"])
                                  if reported > 0 else None),
                "points": float(entry["query_points"])}
    return {"queries_per_second": float(entry["queries_per_second"])}


class Results:
    """Every benchmark of one suite run: builds, queries and throughput,
    each mapping its key to {figure name: Figure}; and the catalog of
    structures that says what each name is."""

    def __init__(self, context, builds, queries, throughput, repetitions, catalog):
        self.context = context
        self.builds = builds
        self.queries = queries
        self.throughput = throughput
        self.repetitions = repetitions
        self.catalog = catalog

    def workloads(self):
        names = {k[0] for k in self.builds} | {k[0] for k in self.queries}
        return sorted(names, key=workload_order)

    def orders(self, workload):
        return sorted({k[1] for k in self.queries if k[0] == workload}, key=order_order)

    def structures(self):
        names = ({k[2] for k in self.queries} | {k[1] for k in self.builds}
                 | {k[1] for k in self.throughput})
        return self.sorted_structures(names)

    def query(self, workload, order, structure, n):
        return self.queries.get((workload, order, structure, n))

    def structure_order(self, name):
        """Sort key: the headline structures, the catalog's other structures
        in its order, its peers, names it lacks (by name), its baselines, the
        floor last."""
        catalog = self.catalog
        if name == FLOOR:
            return (5, 0, name)
        if name in HEADLINE:
            return (0, HEADLINE.index(name), name)
        if name not in catalog:
            return (3, 0, name)
        if catalog.is_baseline(name):
            group = 4
        else:
            group = 2 if catalog.is_peer(name) else 1
        return (group, catalog.position(name), name)

    def sorted_structures(self, names):
        return sorted(names, key=self.structure_order)

    def baselines(self):
        return self.catalog.baselines

    def is_baseline(self, name):
        return self.catalog.is_baseline(name)

    def counts_inspections(self, name):
        """Whether the structure counts inspections (the catalog says; the
        floor does not)."""
        return self.catalog.counts_inspections(name)

    def throughput_exclusion(self, name):
        """Why the suite's throughput benchmark, whose threads ask one shared
        structure, cannot measure this one, or None when nothing in the
        structure forbids it."""
        return self.catalog.serial_because(name)


def load(report, catalog, name_filter=None):
    """Results from a parsed suite JSON, its names read by the catalog. Repetitions (run_type iteration)
    are grouped by run name; a run present only as aggregates contributes
    its median, without a spread. name_filter, a compiled regex, keeps only
    the names it finds."""
    samples, medians, repetitions = {}, {}, 0
    for entry in report.get("benchmarks", []):
        run_name = entry.get("run_name", entry["name"])
        if name_filter is not None and not name_filter.search(run_name):
            continue
        parsed = parse_name(run_name, entry.get("threads"))
        if parsed is None:
            continue
        if entry.get("error_occurred"):
            continue
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[parsed] = _metrics(parsed[0], entry)
            continue
        samples.setdefault(parsed, []).append(_metrics(parsed[0], entry))
    for parsed, metrics in medians.items():
        samples.setdefault(parsed, [metrics])
    tables = {"build": {}, "query": {}, "throughput": {}}
    for (kind, key), runs in samples.items():
        repetitions = max(repetitions, len(runs))
        figures = {}
        for metric in runs[0]:
            values = [run[metric] for run in runs if run[metric] is not None]
            figures[metric] = Figure(values) if values else None
        tables[kind][key] = figures
    return Results(report.get("context", {}), tables["build"], tables["query"],
                   tables["throughput"], repetitions, catalog)


def median(figures, metric):
    figure = figures.get(metric) if figures else None
    return figure.median if figure is not None else None


def best_baseline(results, workload, order, n):
    """(name, ns per query) of the fastest baseline at this point, or None."""
    timed = [(median(results.query(workload, order, b, n), "ns_per_query"), b)
             for b in results.baselines()]
    timed = [(t, b) for t, b in timed if t is not None]
    if not timed:
        return None
    t, b = min(timed)
    return b, t


def ratio_to_floor(results, key):
    """ns per reported interval of this row divided by the floor's."""
    workload, order, _structure, n = key
    mine = median(results.queries.get(key), "ns_per_result")
    floor = median(results.query(workload, order, FLOOR, n), "ns_per_result")
    if mine is None or not floor:
        return None
    return mine / floor


def ratio_to_best_baseline(results, key):
    workload, order, _structure, n = key
    mine = median(results.queries.get(key), "ns_per_query")
    best = best_baseline(results, workload, order, n)
    if mine is None or best is None or best[1] == 0:
        return None
    return mine / best[1]


def inspections_per_result(figures):
    inspections, reported = median(figures, "inspections"), median(figures, "reported")
    if inspections is None or not reported:
        return None
    return inspections / reported


def speedups(results):
    """{(workload, structure, n): [(threads, queries per second Figure,
    speed-up over one thread or None)]}, threads ascending."""
    grouped = {}
    for (workload, structure, n, threads), figures in results.throughput.items():
        grouped.setdefault((workload, structure, n), []).append(
            (threads, figures["queries_per_second"]))
    table = {}
    for key, rows in grouped.items():
        rows.sort()
        single = next((f.median for t, f in rows if t == 1 and f is not None), None)
        table[key] = [(t, f, f.median / single if single and f is not None else None)
                      for t, f in rows]
    return dict(sorted(table.items(),
                       key=lambda item: (workload_order(item[0][0]),
                                         results.structure_order(item[0][1]),
                                         item[0][2])))
