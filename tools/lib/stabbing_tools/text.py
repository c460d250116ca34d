"""The text of the reports: numbers, Markdown tables, targets met or missed,
and the hand-written readings a report includes. A report states figures and
targets; what they mean is written by hand beside them."""

import math
import os

from . import ROOT

DASH = "–"


def number(value, digits=3):
    """Three significant digits (or digits), whole numbers with separators
    from 1000 on; a dash when undefined."""
    if value is None:
        return DASH
    if abs(value) >= 1000:
        return f"{value:,.0f}"
    return f"{value:.{digits}g}"


def count(value):
    return DASH if value is None else f"{value:,}"


def mib(value):
    return DASH if value is None else f"{value / (1 << 20):,.1f} MiB"


def power_of_ten(n):
    """10^k for an exact power of ten from 1000 on, the number with
    separators otherwise."""
    if n > 0:
        k = round(math.log10(n))
        if 10 ** k == n and k >= 3:
            return f"10^{k}"
    return f"{n:,}"


def median(values):
    """The median of the defined values, or None when there are none."""
    ordered = sorted(v for v in values if v is not None)
    if not ordered:
        return None
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def listing(names):
    """'a, b and c'."""
    names = list(names)
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def table(header, rows, align):
    """A Markdown table: align holds 'l' or 'r' per column."""
    rule = "|" + "|".join("---:" if a == "r" else "---" for a in align) + "|"
    return (["| " + " | ".join(header) + " |", rule]
            + ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows])


def against(value, bound):
    """A figure with two decimals, or more where two would round it onto the
    target's bound and hide on which side it lies."""
    for digits in range(2, 10):
        text = f"{value:.{digits}f}"
        if value == bound or float(text) != bound:
            return text
    return text


class Target:
    """A stated target: a figure, how it must compare with its bound (op
    "≤", "≥" or "<") and where the figure was read."""

    CHECKS = {"≤": lambda v, b: v <= b, "≥": lambda v, b: v >= b, "<": lambda v, b: v < b}

    def __init__(self, what, value, op, bound, where=""):
        self.what, self.value, self.op, self.bound, self.where = what, value, op, bound, where

    @property
    def met(self):
        return self.CHECKS[self.op](self.value, self.bound)


def target_lines(targets, heading="## Targets", note=None):
    """The targets as a section: how many are met, then one row each."""
    lines = [heading, ""] + ([note, ""] if note else [])
    if not targets:
        return lines + ["No figure of this run bears on a target.", ""]
    met = sum(1 for t in targets if t.met)
    lines += [f"{met} of {len(targets)} targets met.", ""]
    lines += table(["target", "where", "figure", "bound", ""],
                   [[t.what, t.where, against(t.value, t.bound), f"{t.op} {t.bound:g}",
                     "met" if t.met else "**missed**"] for t in targets], "llrrl")
    return lines + [""]


def included(path, title=None):
    """The lines of a hand-written file, or none when it is absent. With a
    title the file becomes that section: a heading it starts with gives way
    to the title."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as source:
        lines = source.read().rstrip("\n").splitlines()
    if title is not None:
        if lines and lines[0].startswith("#"):
            lines = lines[1:]
        while lines and not lines[0].strip():
            lines = lines[1:]
        lines = [title, ""] + lines
    return lines + [""]


def display(path):
    """A path as a report shows it: relative to the project when inside."""
    relative = os.path.relpath(path, ROOT)
    return path if relative.startswith("..") else relative


def made_by(command, date, quick, what):
    """A report's opening line: the command that made it, and whether it was
    a smoke run."""
    return [f"Made by `{command}` on {date}"
            + (f" with **--quick** ({what}: a smoke run, not for reading)" if quick else "")
            + ". Every figure below comes from that run; running it again remakes "
            "this page.", ""]
