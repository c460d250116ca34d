"""The interval columns of a data frame, read once for the frames functions:
which frame it is (pandas, or a PyRanges' own), its sequence, start and end
columns as the index takes them, and its null rows."""

import numpy as np
import pandas as pd

from ._core import IntervalIndex

DEFAULT_COLS = ("chrom", "start", "end")
PYRANGES_COLS = ("Chromosome", "Start", "End")


def _is_pyranges(value):
    return type(value).__name__ == "PyRanges" and hasattr(value, "df")


def as_frame(value, name):
    """value as a pandas DataFrame and the columns it names intervals by
    default; a TypeError with a hint for anything else."""
    if isinstance(value, pd.DataFrame):
        return value, DEFAULT_COLS
    if _is_pyranges(value):
        return value.df, PYRANGES_COLS
    hint = ""
    if isinstance(value, pd.Series):
        hint = ": a Series is one column; give the frame holding it (series.to_frame() " \
               "or the frame itself)"
    elif isinstance(value, np.ndarray):
        hint = ": give a pandas DataFrame with columns chrom, start and end"
    raise TypeError(f"{name} must be a pandas DataFrame or a PyRanges, not "
                    f"{type(value).__name__}{hint}")


def _coordinates(column, label):
    """A column of coordinates as int64 or another integer dtype numpy array
    (missing entries as 0) and where it misses values (None when it misses
    none)."""
    dtype = column.dtype
    if len(column) == 0:  # an empty frame's columns are often objects
        return np.empty(0, np.int64), None
    if isinstance(dtype, np.dtype):
        if dtype.kind in "iu":
            return column.to_numpy(), None
        if dtype.kind == "f":
            values = column.to_numpy()
            finite = values[~np.isnan(values)]
            whole = bool(np.all(finite == np.floor(finite)))
            raise TypeError(f"column {label!r} holds floats ({dtype}), not integers"
                            + ("; its values are whole numbers: convert them with "
                               ".astype('Int64'), which keeps missing ones" if whole else ""))
        raise TypeError(f"column {label!r} must hold integers, not {dtype}")
    if getattr(dtype, "kind", "") in "iu" and hasattr(dtype, "numpy_dtype"):
        missing = column.isna().to_numpy()
        values = column.to_numpy(dtype=np.int64, na_value=0)
        return values, (missing if missing.any() else None)
    raise TypeError(f"column {label!r} must hold integers, not {dtype}")


class FrameColumns:
    """One frame's intervals: the frame, the labels of its sequence, start
    and end columns, the sequence column as it is (the index reads names,
    Categoricals and integers itself), the starts and ends as integer numpy
    arrays (a null row's as 0), and `null`, a bool array marking the null
    rows (None when there are none): those missing the sequence, the start
    or the end, which overlap nothing. Reads the frame, never copies it
    whole."""

    def __init__(self, value, cols, name):
        self.frame, default = as_frame(value, name)
        self.cols = tuple(default if cols is None else cols)
        if len(self.cols) != 3:
            raise ValueError(f"cols for {name} must name three columns (sequence, start, "
                             f"end), not {len(self.cols)}")
        absent = [c for c in self.cols if c not in self.frame.columns]
        if absent:
            raise ValueError(f"{name} has no column {absent[0]!r} (its columns: "
                             f"{', '.join(map(str, self.frame.columns))}); name its "
                             f"interval columns with cols=")
        chrom, start, end = self.cols
        self.chrom = self.frame[chrom]
        self.starts, start_missing = _coordinates(self.frame[start], start)
        self.ends, end_missing = _coordinates(self.frame[end], end)
        null = None
        for missing in (start_missing, end_missing):
            if missing is not None:
                null = missing if null is None else null | missing
        self.null = null
        self._codes = None

    def __len__(self):
        return len(self.starts)

    def valid(self):
        """The positions of the rows that are not null."""
        if self.null is None:
            return np.arange(len(self))
        return np.flatnonzero(~self.null)

    def query_keys(self, index):
        """The keyword arguments giving these rows' sequences to a query of
        index: the sequence column as it is, or the index's codes with -1
        for null rows."""
        if self.null is None:
            return {"sequences": self.chrom}
        return {"codes": self.codes(index)}

    def codes(self, index):
        """The index's code of each row's sequence, -1 for null rows; found
        once per frame and index."""
        if self._codes is None or self._codes[0] is not index:
            codes = index.sequence_codes(self.chrom)
            if self.null is not None:
                codes[self.null] = -1
            self._codes = (index, codes)
        return self._codes[1]


def build_index(side, closed=False, rows=None):
    """The index over a frame's intervals (half-open unless closed), ids
    their row positions; null rows and rows without a sequence are left
    out. rows: only those rows (positions), with their ends one past their
    starts when they are empty records, which then stand for their
    position."""
    if side.null is None and rows is None:
        try:
            return IntervalIndex(side.starts, side.ends, sequences=side.chrom,
                                 closed=closed)
        except ValueError as error:
            if "is missing" not in str(error):  # the only fault a build forgives
                raise
    kept = side.valid() if rows is None else rows
    if side.null is not None and rows is not None:
        kept = kept[~side.null[kept]]
    kept = kept[~side.chrom.iloc[kept].isna().to_numpy()]
    starts = side.starts[kept]
    ends = side.ends[kept] if rows is None else starts.astype(np.int64) + 1
    return IntervalIndex(starts, ends, ids=kept, sequences=side.chrom.iloc[kept],
                         closed=closed)


def index_from_frame(df, cols=None, closed=False):
    """An IntervalIndex over a data frame's intervals: one record per row,
    its id the row's position (0 .. len(df) - 1), its sequence the row's.

    from_frame(df, cols=None, closed=False) -> IntervalIndex

    cols names the sequence, start and end columns, by default ("chrom",
    "start", "end") (a PyRanges' "Chromosome", "Start", "End"). The sequence
    column holds names (str, or a Categorical, read through its categories)
    or integers; starts and ends integers, nullable Int64 ones included.
    Null rows (a missing sequence, start or end) are left out. Half-open as
    bioframe's intervals by default; closed=True reads [start, end].

    The frames functions (stabbing.overlap, count_overlaps, coverage,
    closest) take such an index of their df2 as index=, built once for many
    calls; it must be half-open."""
    return build_index(FrameColumns(df, cols, "df"), closed=closed)
