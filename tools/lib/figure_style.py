"""Axis and text conventions shared by the project's gnuplot figures: time
units chosen from the data, ranges fitted to the data with a margin so that
no point or error bar touches the frame, and powers of ten printed as 10^k
(enhanced terminals), with user text kept out of enhanced-text parsing."""

import math

TIME_UNITS = [("ns", 1e-9), ("µs", 1e-6)]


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
    """(low, high) enclosing every value with a margin, so that no point
    or bar lies on the frame: a factor on a log axis, 6% of the span on a
    linear one. floor_at_zero starts a linear axis of positive values at 0
    when they keep clear of it."""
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


def power_of_ten(n):
    """10^k for an exact power of ten, the number with separators otherwise."""
    if n > 0:
        k = round(math.log10(n))
        if 10 ** k == n and k >= 3:
            return f"10^{k}"
    return f"{n:,}"
