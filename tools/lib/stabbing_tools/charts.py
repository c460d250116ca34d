"""The tools' gnuplot figures, made as script text (so that tests can read
them) with their data inline, and drawn by draw(). There are two kinds: a
line chart (values against n or threads, with bars from minimum to maximum
where known) and a bar chart (a group of horizontal bars per category, each
bar's value beside it). Axes are fitted to the data with a margin, so that
no point or bar lies on the frame; powers of ten print as 10^k; user text
is kept out of gnuplot's enhanced-text parsing."""

import math
import subprocess
import zlib

from .text import number

TERMINALS = {"png": "set terminal pngcairo size {width},{height} {text} font ',11'",
             "svg": "set terminal svg size {width},{height} {text} font 'sans,11'"}
TIME_UNITS = [("ns", 1e-9), ("µs", 1e-6)]

# Hand-picked styles for the structures known when this was written: the
# forests and the index stand out (thick, warm colours); window lists in
# greens and blues, baselines in browns and greys, the floor dashed. Any other
# name gets a style of its own from PALETTE (see style()).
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
PALETTE = ["#7f7f7f", "#bcbd22", "#393b79", "#637939", "#8c6d31", "#843c39",
           "#7b4173", "#3182bd", "#e6550d", "#31a354"]
POINT_TYPES = [2, 10, 11, 13, 14]
# Bar colours, in the order of a chart's series.
BAR_COLOURS = ["#3060a0", "#d08030", "#808080", "#404040", "#2ca02c", "#9467bd",
               "#8c564b", "#d62728"]


def style(name):
    """The hand-picked style of a known name; for any other a colour and a
    point type chosen by a checksum of the name, so that a structure looks
    the same in every figure and run."""
    if name in STYLE:
        return STYLE[name]
    code = zlib.crc32(name.encode("utf-8"))
    return (f"linewidth 2 linecolor rgb '{PALETTE[code % len(PALETTE)]}' "
            f"pointtype {POINT_TYPES[(code // len(PALETTE)) % len(POINT_TYPES)]}")


def time_unit(seconds):
    """(name, seconds per unit) for a set of times: ns when every value is
    below 10 µs, µs otherwise."""
    defined = [abs(v) for v in seconds if v is not None]
    if defined and max(defined) < 1e-5:
        return TIME_UNITS[0]
    return TIME_UNITS[1]


def quote(text):
    """A gnuplot string literal; a newline in text starts a new line."""
    escaped = str(text).replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return '"' + escaped + '"'


def log_tics(low, high):
    """Labelled ticks inside a log range holding fewer than three powers of
    ten (gnuplot would label only those): 1, 2 and 5 times the powers, or
    finer steps when that gives fewer than three ticks."""
    for steps in ((1, 2, 5), (1, 1.5, 2, 3, 5, 7), range(1, 10)):
        tics = [m * 10.0 ** k for k in range(math.floor(math.log10(low)),
                                             math.floor(math.log10(high)) + 1)
                for m in steps if low <= m * 10.0 ** k <= high]
        if len(tics) >= 3:
            return tics
    return sorted({float(f"{v:.3g}") for v in (low * 1.05, math.sqrt(low * high), high / 1.05)})


def tick_label(v):
    """%g for ordinary magnitudes, m×10^k (enhanced text) beyond."""
    if v == 0 or 1e-3 <= abs(v) < 1e5:
        return f"{v:g}"
    k = math.floor(math.log10(abs(v)))
    m = v / 10 ** k
    return (f"{m:.2g}×" if abs(m - 1) > 1e-9 else "") + f"10^{{{k}}}"


def fitted_range(values, log, floor_at_zero=False):
    """(low, high) enclosing every value with a margin: a factor on a log
    axis, 6% of the span on a linear one. floor_at_zero starts a linear axis
    of positive values at 0 when they keep clear of it."""
    low, high = min(values), max(values)
    if log:
        if low <= 0:
            raise ValueError("a log axis needs positive values")
        if high / low < 1.0001:
            return low / 2, high * 2
        factor = min(max((high / low) ** 0.06, 1.15), 2.0)
        return low / factor, high * factor
    if floor_at_zero and low > 0:
        low = 0.0
    span = (high - low) or abs(high) or 1.0
    margin = 0.06 * span
    if floor_at_zero and low == 0 and min(values) > margin:
        return 0.0, high + margin
    return low - margin, high + margin


def axis_commands(axis, values, log, floor_at_zero=False):
    """gnuplot lines that set one axis ('x' or 'y') for the values: log or
    linear scale, a fitted range and readable tick labels."""
    low, high = fitted_range(values, log, floor_at_zero)
    lines = [f"set logscale {axis}" if log else f"unset logscale {axis}",
             f"set {axis}range [{low:.9g}:{high:.9g}]"]
    powers = range(math.ceil(math.log10(low) - 1e-9), math.floor(math.log10(high) + 1e-9) + 1) \
        if log else range(0)
    if log and len(powers) >= 3:
        start = 10.0 ** powers[0]
        lines += [f"set format {axis} '10^{{%T}}'", f"set {axis}tics {start:.9g}, 10",
                  f"set m{axis}tics 10"]
    elif log:
        tics = ", ".join(f"'{tick_label(v)}' {v:.9g}" for v in log_tics(low, high))
        lines += [f"set format {axis} '%h'", f"set {axis}tics ({tics})", f"unset m{axis}tics"]
    else:
        lines += [f"set format {axis} '%h'", f"set {axis}tics autofreq", f"set m{axis}tics default"]
    return lines


def exact_tics(axis, values):
    """Tick marks at exactly these values (threads, say), labelled as they are."""
    tics = ", ".join(f"'{tick_label(v)}' {v:.9g}" for v in sorted(set(values)))
    return [f"set {axis}tics ({tics})", f"unset m{axis}tics"]


class Series:
    """One line of a line chart: points (x, y), or (x, y, low, high) drawn
    with a bar from low to high; style as gnuplot takes it."""

    def __init__(self, label, points, line_style="linewidth 2"):
        self.label, self.points, self.style = label, list(points), line_style


def _outputs(settings, body, outputs, size, text="enhanced"):
    """The script: settings once, then body once per output file, each with
    the terminal its extension names."""
    script = list(settings)
    for name in outputs:
        terminal = TERMINALS[name.rsplit(".", 1)[1]]
        script += [terminal.format(width=size[0], height=size[1], text=text),
                   f"set output {quote(name)}", *body, "unset output"]
    return "\n".join(script) + "\n"


def line_chart(outputs, title, x_label, y_label, series, log_x=True, log_y=True,
               floor_at_zero=False, exact_x=False, diagonal=None,
               key="outside right top", size=(1000, 640)):
    """A line chart of the series, or None when none has a point. exact_x
    puts the x ticks (and, with a diagonal, the y ticks) at the x values;
    diagonal, a legend text, draws y = x."""
    series = [s for s in series if s.points]
    if not series:
        return None
    xs = [p[0] for s in series for p in s.points]
    ys = [v for s in series for p in s.points for v in p[1:]]
    settings = ["set grid", f"set key {key}", "set offsets 0, 0, 0, 0",
                f"set xlabel {quote(x_label)} noenhanced",
                f"set ylabel {quote(y_label)} noenhanced"]
    settings += axis_commands("x", xs, log_x) + (exact_tics("x", xs) if exact_x else [])
    settings += axis_commands("y", ys + (xs if diagonal else []), log_y, floor_at_zero)
    if exact_x and diagonal:
        settings += exact_tics("y", xs)
    plots = [f"'-' using 1:2{':3:4 with yerrorlines' if len(s.points[0]) == 4 else ' with linespoints'}"
             f" {s.style} title {quote(s.label)} noenhanced" for s in series]
    if diagonal:
        plots.append(f"x with lines linecolor rgb '#bbbbbb' dashtype 3 title {quote(diagonal)}")
    data = "".join("".join(" ".join(f"{v:.9g}" for v in p) + "\n" for p in s.points) + "e"
                   + ("\n" if k + 1 < len(series) else "") for k, s in enumerate(series))
    body = [f"set title {quote(title)} noenhanced", f"plot {', '.join(plots)}", data]
    return _outputs(settings, body, outputs, size)


def bar_chart(output, title, value_label, categories, series, log=None):
    """Horizontal bars, or None when no value is positive: per category (top
    to bottom) one bar per series, its value written beside it. series holds
    (label, [value or None per category]). The value axis is logarithmic
    when log, or (log None) when the values span more than a factor of 8."""
    values = [v for _label, row in series for v in row if v is not None and v > 0]
    if not values:
        return None
    low, high = min(values), max(values)
    log = high / low > 8 if log is None else log
    floor = 10 ** math.floor(math.log10(low)) if log else 0
    width = 0.8 / len(series)
    tics = ", ".join(f"{quote(name)} {k}" for k, name in enumerate(categories))
    settings = [f"set title {quote(title)}", "set grid xtics", "set ytics nomirror",
                f"set ytics ({tics})", f"set yrange [{len(categories) - 0.5}:-0.5]",
                "set key outside bottom center horizontal", "set bmargin 6",
                "set style fill solid 0.85 noborder"]
    if log:
        settings += ["set logscale x", f"set xrange [{floor}:{high * 6}]",
                     f"set xlabel {quote(value_label + ' (logarithmic axis)')}",
                     "set format x '%g'"]
    else:
        settings += ["unset logscale x", f"set xrange [0:{high * 1.3}]",
                     f"set xlabel {quote(value_label)}", "set format x '%g'"]
    plots, data = [], []
    for j, (label, row) in enumerate(series):
        bars = [(k - 0.4 + width * (j + 0.5), v) for k, v in enumerate(row)
                if v is not None and v > 0]
        if not bars:
            continue
        colour = BAR_COLOURS[j % len(BAR_COLOURS)]
        plots.append(f"'-' using ({floor}):1:({floor}):2:($1-{width * 0.45:.4f}):"
                     f"($1+{width * 0.45:.4f}) with boxxyerror linecolor rgb '{colour}' "
                     f"title {quote(label)}")
        plots.append("'-' using 2:1:3 with labels left offset 0.5,0 font ',9' notitle")
        rows = "".join(f"{y:.4f} {v:.9g}\n" for y, v in bars) + "e"
        data += [rows, "".join(f"{y:.4f} {v:.9g} {quote(number(v))}\n" for y, v in bars) + "e"]
    height = 160 + max(40, 22 * len(series)) * len(categories)
    body = [f"plot {', '.join(plots)}", "\n".join(data)]
    return _outputs(settings, body, [output], (1000, height), text="noenhanced")


def draw(script, folder):
    """Runs a script inside folder: None when drawn, else why not."""
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True, cwd=folder,
                       capture_output=True)
    except FileNotFoundError:
        return "gnuplot is missing; tools/setup installs it"
    except subprocess.CalledProcessError as error:
        return f"gnuplot failed: {error.stderr.strip()}"
    return None


def figure_lines(figure, alt):
    """The Markdown that shows a figure (name, None), or says why one was
    not drawn (name, reason); nothing for None."""
    name, problem = figure or (None, None)
    if name is None:
        return []
    return [f"![{alt}]({name})" if problem is None else f"(No figure: {problem}.)", ""]
