"""Turns stabbing-benchmark result logs into figures and summary tables.

Each LOG is a result log (eight tab-separated fields per run) and LABEL the
name of its series. The runs of each log are grouped by n; for every n the
tool takes the median, minimum and maximum over the iterations of

  1. the preprocessing time (field 4),
  2. the query time per query (field 5 / field 6),
  3. the inspections per reported interval (field 8 / field 7),

writes them to FOLDER/summary-LABEL.tsv (times in seconds), and draws each
figure, one series per log with error bars from minimum to maximum, as
FOLDER/NAME.png and FOLDER/NAME.svg with gnuplot (FOLDER defaults to
build/figures). Times are drawn in ns or µs, chosen from the data; the n
axis and the time axes are logarithmic unless --linear-x or --linear-y is
given, the inspections axis is linear.

A log with a sidecar LOG.json (keys "structure", "length_law", "clock",
"settings": {"rangeMultiplicator", "queryCount", ...}) has its workload
named in the titles; what differs between the sidecars of the series goes
into the legend. A malformed log line stops the tool with its file and line
number.
"""

import argparse
import json
import math
import os
import re
import statistics
import sys

from . import ROOT
from .charts import Series, draw, line_chart, time_unit

FIELD_COUNT = 8
LABEL_PATTERN = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._+-]*$")

# (file name, title, y label, summary column prefix); {unit} is the time
# unit chosen from the data.
FIGURES = [
    ("preprocessing", "Preprocessing time: building the structure", "{unit} per build",
     "preprocessing"),
    ("query-per-query", "Query time per query, including destroying the structure once per run",
     "{unit} per query (destroying the structure included)", "query_per_query"),
    ("inspections-per-result", "Inspections per reported interval",
     "inspections per reported interval", "inspections_per_result"),
]


class LogError(Exception):
    """A log that cannot be read, with the place and the reason."""


def parse_log(path):
    """Returns {n: [(preprocessing, query per query, inspections per result)]}."""
    try:
        with open(path, encoding="utf-8") as log:
            lines = log.read().splitlines()
    except OSError as error:
        raise LogError(f"{path}: cannot read: {error.strerror}") from error
    except UnicodeDecodeError as error:
        raise LogError(f"{path}: not a text file") from error
    if not lines:
        raise LogError(f"{path}: the log is empty, there are no runs to plot")

    runs = {}
    for number, line in enumerate(lines, start=1):
        fields = line.split("\t")
        if len(fields) != FIELD_COUNT:
            raise LogError(f"{path}:{number}: expected {FIELD_COUNT} tab-separated "
                           f"fields, found {len(fields)}")
        try:
            n, _iteration, _range = (int(f) for f in fields[0:3])
            preprocessing, query = float(fields[3]), float(fields[4])
            query_count, result_sum, inspections = (int(f) for f in fields[5:8])
        except ValueError as error:
            raise LogError(f"{path}:{number}: not a number: {error}") from error
        if not (math.isfinite(preprocessing) and math.isfinite(query)):
            raise LogError(f"{path}:{number}: a time is not a finite number")
        per_query = query / query_count if query_count > 0 else None
        per_result = inspections / result_sum if result_sum > 0 else None
        runs.setdefault(n, []).append((preprocessing, per_query, per_result))
    return runs


def summarize(values):
    """(median, min, max) of the defined values, or None when there are none."""
    defined = [v for v in values if v is not None]
    if not defined:
        return None
    return statistics.median(defined), min(defined), max(defined)


def summary_rows(runs):
    rows = []
    for n in sorted(runs):
        figures = [summarize([run[i] for run in runs[n]]) for i in range(3)]
        rows.append((n, len(runs[n]), figures))
    return rows


def write_summary(path, rows):
    header = ["n", "runs"]
    for _name, _title, _unit, prefix in FIGURES:
        header += [f"{prefix}_median", f"{prefix}_min", f"{prefix}_max"]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\t".join(header) + "\n")
        for n, count, figures in rows:
            cells = [str(n), str(count)]
            for stats in figures:
                cells += ["NA"] * 3 if stats is None else [f"{v:.9g}" for v in stats]
            out.write("\t".join(cells) + "\n")


def figure_values(rows, index):
    """Every median, minimum and maximum of one figure in one summary."""
    return [v for _n, _count, figures in rows if figures[index] is not None
            for v in figures[index]]


def read_sidecar(path):
    """The settings a log's sidecar LOG.json records, or None without one."""
    sidecar = path + ".json"
    if not os.path.exists(sidecar):
        return None
    try:
        with open(sidecar, encoding="utf-8") as source:
            record = json.load(source)
    except (OSError, ValueError) as error:
        raise LogError(f"{sidecar}: not a readable JSON sidecar: {error}") from error
    if not isinstance(record, dict):
        raise LogError(f"{sidecar}: not a JSON object")
    settings = record.get("settings")
    return {"structure": record.get("structure"),
            "length_law": record.get("length_law"),
            "clock": record.get("clock"),
            "range": settings.get("rangeMultiplicator") if isinstance(settings, dict) else None,
            "queries": settings.get("queryCount") if isinstance(settings, dict) else None}


WORKLOAD_TEXT = [
    ("length_law", lambda v: f"{v} lengths"),
    ("range", lambda v: f"range = {v:g}·n" if isinstance(v, (int, float)) else f"range = {v}·n"),
    ("queries", lambda v: f"{v} queries per run"),
    ("clock", lambda v: {"milliseconds": "millisecond clock",
                         "nanoseconds": "nanosecond clock"}.get(v, f"clock: {v}")),
]


def describe_series(series):
    """(the workload line of the titles, a legend entry per label): what all
    sidecars agree on goes into the title, the rest into the legend."""
    sidecars = [sidecar for _label, sidecar, _rows in series]
    shared, own = [], {label: [] for label, _sidecar, _rows in series}
    for key, text in WORKLOAD_TEXT:
        values = [s.get(key) if s else None for s in sidecars]
        if all(v is not None for v in values) and len({json.dumps(v) for v in values}) == 1:
            shared.append(text(values[0]))
            continue
        for (label, _sidecar, _rows), value in zip(series, values):
            if value is not None:
                own[label].append(text(value))
    legend = {}
    for label, sidecar, _rows in series:
        entry = label
        if sidecar and sidecar.get("structure"):
            entry += f": {sidecar['structure']}"
        if own[label]:
            entry += f" ({', '.join(own[label])})"
        legend[label] = entry
    if not any(sidecars):
        line = "workload not recorded (no LOG.json sidecar)"
    else:
        line = ", ".join(shared) if shared else "workloads differ, see the legend"
        missing = [label for label, sidecar, _rows in series if not sidecar]
        if missing:
            line += f"; no sidecar for {', '.join(missing)}"
    return line, legend


def gnuplot_script(series, log_x, log_y):
    """The script, run inside the output folder so that it names no path.
    series holds (label, sidecar or None, summary rows). Returns the script
    with the names of the figures it draws."""
    workload, legend = describe_series(series)
    scripts, drawn = [], []
    for index, (name, title, unit, _prefix) in enumerate(FIGURES):
        values = [v for _label, _sidecar, rows in series for v in figure_values(rows, index)]
        if not values:
            continue  # no run defines this figure (no queries, or no results)
        if name == "inspections-per-result":
            scale, ylabel, log = 1.0, unit, False
        else:
            unit_name, seconds = time_unit(values)
            # A log axis cannot show zeros, which a millisecond clock often logs.
            scale, ylabel, log = 1.0 / seconds, unit.format(unit=unit_name), \
                log_y and min(values) > 0
        lines = [Series(legend[label], [(n, *(v * scale for v in figures[index]))
                                        for n, _count, figures in rows
                                        if figures[index] is not None])
                 for label, _sidecar, rows in series]
        heading = f"{title}\n{workload}\nmedian over the runs of each n, bars from min to max"
        scripts.append(line_chart([f"{name}.png", f"{name}.svg"], heading, "n (intervals)",
                                  ylabel, lines, log_x=log_x, log_y=log,
                                  floor_at_zero=True, key="below"))
        drawn.append(name)
    return "".join(scripts), drawn


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="plot-results", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", dest="folder", default=os.path.join(ROOT, "build", "figures"),
                        help="output folder, created if missing (default: build/figures)")
    parser.add_argument("--linear-x", action="store_true", help="linear n axis")
    parser.add_argument("--linear-y", action="store_true", help="linear value axes")
    parser.add_argument("series", nargs="+", metavar="LABEL=LOG")
    arguments = parser.parse_args(argv)
    pairs = []
    for item in arguments.series:
        label, separator, path = item.partition("=")
        if not separator or not path:
            parser.error(f"'{item}' is not LABEL=LOG")
        if not LABEL_PATTERN.match(label):
            parser.error(f"label '{label}' may hold only letters, digits and . _ + -")
        if label in (known for known, _ in pairs):
            parser.error(f"label '{label}' is given twice")
        pairs.append((label, path))
    return arguments, pairs


def main(argv):
    arguments, pairs = parse_arguments(argv)
    try:
        summaries = [(label, read_sidecar(path), summary_rows(parse_log(path)))
                     for label, path in pairs]
    except LogError as error:
        print(f"plot-results: {error}", file=sys.stderr)
        return 1

    os.makedirs(arguments.folder, exist_ok=True)
    for label, _sidecar, rows in summaries:
        write_summary(os.path.join(arguments.folder, f"summary-{label}.tsv"), rows)

    script, drawn = gnuplot_script(summaries, not arguments.linear_x,
                                   not arguments.linear_y)
    problem = draw(script, arguments.folder)
    if problem:
        print(f"plot-results: {problem}", file=sys.stderr)
        return 1
    for name, _title, _unit, _prefix in FIGURES:
        if name in drawn:
            print(f"{os.path.join(arguments.folder, name)}.png and .svg")
        else:
            print(f"{name}: no run defines it, not drawn")
    return 0


