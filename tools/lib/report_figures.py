"""gnuplot figures of the performance report: per workload, query time per
reported interval against n; and the throughput speed-up against threads.
Scripts are built as text (testable) and run inside the output folder."""

import subprocess
import sys
import zlib

from figure_style import axis_commands, exact_tics, quote, time_unit
from performance_report import describe
from suite_results import speedups

# Hand-picked styles for the names known when this was written: the forests
# and the index stand out (thick, warm colours); window lists in greens and
# blues, baselines in browns and greys, the floor dashed. Any other name the
# catalog adds gets a style of its own from PALETTE (see style()).
STYLE = {
    "forest": "linewidth 3 linecolor rgb '#d62728' pointtype 7",
    "compact-forest": "linewidth 3 linecolor rgb '#ff8c00' pointtype 5",
    "index": "linewidth 3 linecolor rgb '#e377c2' pointtype 9",
    "window-1.5": "linewidth 2 linecolor rgb '#2ca02c' pointtype 4",
    "window-2": "linewidth 2 linecolor rgb '#17becf' pointtype 6",
    "window-4": "linewidth 2 linecolor rgb '#1f77b4' pointtype 8",
    "window-16": "linewidth 2 linecolor rgb '#9467bd' pointtype 12",
    "brute-force": "linewidth 2 linecolor rgb '#8c564b' pointtype 1",
    "back-links": "linewidth 2 linecolor rgb '#000000' pointtype 3",
    "floor": "linewidth 2 linecolor rgb '#000000' dashtype 2 pointtype 0",
}
# Colours and point types not taken by STYLE, for the other names.
PALETTE = ["#7f7f7f", "#bcbd22", "#393b79", "#637939", "#8c6d31", "#843c39",
           "#7b4173", "#3182bd", "#e6550d", "#31a354"]
POINT_TYPES = [2, 10, 11, 13, 14]
TERMINAL = "set terminal pngcairo size 1000,640 enhanced font ',11'"


def style(structure):
    """The hand-picked style of a known name; for any other a colour and a
    point type chosen by a checksum of the name, so that a structure looks
    the same in every figure and run."""
    if structure in STYLE:
        return STYLE[structure]
    code = zlib.crc32(structure.encode("utf-8"))
    return (f"linewidth 2 linecolor rgb '{PALETTE[code % len(PALETTE)]}' "
            f"pointtype {POINT_TYPES[(code // len(PALETTE)) % len(POINT_TYPES)]}")


def batch_text(points):
    points = sorted(set(int(p) for p in points))
    if len(points) == 1:
        return f"{points[0]:,} query points per batch"
    return f"{points[0]:,} to {points[-1]:,} query points per batch"


def repetition_text(results):
    if results.repetitions == 1:
        return "one repetition"
    return f"median of {results.repetitions} repetitions, bars from min to max"


def query_figure_script(results, workload, name):
    """The script of one workload's figure, or None when nothing is drawn."""
    series = []
    for s in sorted({k[2] for k in results.queries if k[0] == workload}, key=results.structure_order):
        rows = sorted((k[3], f["ns_per_result"]) for k, f in results.queries.items()
                      if k[0] == workload and k[1] == "random" and k[2] == s
                      and f["ns_per_result"] is not None)
        if rows:
            series.append((s, rows))
    if not series:
        return None
    values = [v * 1e-9 for _s, rows in series for _n, f in rows for v in (f.low, f.high)]
    unit, size = time_unit(values)
    scale = 1e-9 / size
    sizes = [n for _s, rows in series for n, _f in rows]
    points = [f["points"].median for k, f in results.queries.items()
              if k[0] == workload and k[1] == "random"]
    title = (f"Query time per reported interval: {describe(workload)}, range = 2n\n"
             f"random query order, {batch_text(points)}; {repetition_text(results)}")
    plots = ", ".join(f"'-' using 1:2:3:4 with yerrorlines {style(s)} title {quote(s)} noenhanced"
                      for s, _rows in series)
    data = "".join("".join(f"{n} {f.median * scale:.9g} {f.low * scale:.9g} "
                           f"{f.high * scale:.9g}\n" for n, f in rows) + "e\n"
                   for _s, rows in series)
    lines = [TERMINAL, f"set output {quote(name)}", "set grid", "set key outside right top",
             "set offsets 0, 0, 0, 0", f"set title {quote(title)} noenhanced",
             "set xlabel 'n (intervals)'",
             f"set ylabel {quote(f'{unit} per reported interval')} noenhanced"]
    lines += axis_commands("x", sizes, log=True)
    lines += axis_commands("y", [v / size for v in values], log=True)
    return "\n".join(lines + [f"plot {plots}", data])


def throughput_figure_script(results, name):
    table = speedups(results)
    series = [(f"{s}, n = {n:,}" + (f" ({w})" if len({k[0] for k in table}) > 1 else ""), s, rows)
              for (w, s, n), rows in table.items() if any(r[2] is not None for r in rows)]
    if not series:
        return None
    threads = [t for _l, _s, rows in series for t, _f, _u in rows]
    speeds = [u for _l, _s, rows in series for _t, _f, u in rows if u is not None]
    dashes = {}
    plots = []
    for label, s, _rows in series:
        dashes[s] = dashes.get(s, 0) + 1
        plots.append(f"'-' using 1:2 with linespoints {style(s)} dashtype {dashes[s]} "
                     f"title {quote(label)} noenhanced")
    plots.append("x with lines linecolor rgb '#bbbbbb' dashtype 3 title 'ideal (T×)'")
    data = "".join("".join(f"{t} {u:.9g}\n" for t, _f, u in rows if u is not None) + "e\n"
                   for _l, _s, rows in series)
    lines = [TERMINAL, f"set output {quote(name)}", "set grid", "set key top left",
             "set title " + quote("Throughput: queries per second with T threads over one "
                                  f"thread's\n{repetition_text(results)}, one shared "
                                  "structure per (structure, n)") + " noenhanced",
             "set xlabel 'threads'", "set ylabel 'speed-up over one thread'"]
    lines += axis_commands("x", threads, log=True) + exact_tics("x", threads)
    lines += axis_commands("y", speeds + threads, log=True) + exact_tics("y", threads)
    return "\n".join(lines + [f"plot {', '.join(plots)}", data])


def run_gnuplot(script, folder):
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True, cwd=folder,
                       stderr=subprocess.PIPE)
        return True
    except (OSError, subprocess.CalledProcessError) as error:
        detail = getattr(error, "stderr", "") or error
        print(f"bench-report: a figure was not drawn: {detail}", file=sys.stderr)
        return False


def draw(results, folder):
    """Draws every figure into folder; returns the Markdown that shows them."""
    lines = []
    for workload in results.workloads():
        name = f"performance-{workload}.png"
        script = query_figure_script(results, workload, name)
        if script and run_gnuplot(script, folder):
            lines += [f"![Query time per reported interval, {workload}]({name})", ""]
    script = throughput_figure_script(results, "performance-throughput.png")
    if script and run_gnuplot(script, folder):
        lines += ["![Throughput speed-up over one thread](performance-throughput.png)", ""]
    return lines
