"""Which rows of two frames overlap, in bioframe's sense, found with the
index; and the columns of the joined frame taken from both."""

import numpy as np
import pandas as pd

from ._frame_columns import build_index

EMPTY = np.empty(0, np.int64)


class Overlaps:
    """The overlaps of the query rows q with the record rows r, as bioframe
    counts them: [a, b) and [c, d) overlap when a < d and c < b, and an
    empty record [c, c) also overlaps the query it starts, a = c < b. For
    intervals holding positions that is the index's half-open overlap; an
    empty query [s, s) overlaps the records holding s - 1 and s (c < s < d),
    which the index answers as a stab at s less the records starting at s;
    an empty record at c overlaps the queries holding c (a <= c < b): it
    stands for [c, c + 1) in a second index. Null rows overlap nothing.
    `index` is r's, ids its row positions."""

    def __init__(self, index, q, r, threads=1):
        self.index, self.q, self.r, self.threads = index, q, r, threads
        self.empty_queries = np.flatnonzero(q.starts == q.ends)
        if q.null is not None:
            self.empty_queries = self.empty_queries[~q.null[self.empty_queries]]
        empty_records = np.flatnonzero(r.starts == r.ends)
        self.empty_index = (build_index(r, rows=empty_records)
                            if len(empty_records) else None)

    def _keys(self):
        return self.q.query_keys(self.index)

    def _kept_points(self):
        """The empty queries as stabs: (query rows, record ids) of the pairs
        kept."""
        at = self.empty_queries
        points = self.q.starts[at]
        queries, ids = self.index.stab(points, codes=self.q.codes(self.index)[at],
                                       threads=self.threads)
        kept = self.r.starts[ids] != points[queries]
        return at[queries[kept]], ids[kept]

    def _empty_record_queries(self):
        """The non-empty queries as they ask the index of empty records:
        (rows, starts, ends, codes in that index)."""
        q = self.q
        rows = np.flatnonzero(q.starts != q.ends)
        if q.null is not None:
            rows = rows[~q.null[rows]]
        codes = self.empty_index.sequence_codes(q.chrom.iloc[rows])
        return rows, q.starts[rows], q.ends[rows], codes

    def pairs(self):
        """(query rows, record rows) of every overlap, grouped by query in
        query order; within a query in no set order."""
        queries, ids = self.index.overlap(self.q.starts, self.q.ends,
                                          threads=self.threads, **self._keys())
        more = []
        if len(self.empty_queries):
            more.append(self._kept_points())
        if self.empty_index is not None:
            rows, starts, ends, codes = self._empty_record_queries()
            found, ids_found = self.empty_index.overlap(starts, ends, codes=codes,
                                                        threads=self.threads)
            more.append((rows[found], ids_found))
        if not any(len(found) for found, _ in more):
            return queries, ids
        queries = np.concatenate([queries] + [found for found, _ in more])
        ids = np.concatenate([ids] + [found for _, found in more])
        order = np.argsort(queries, kind="stable")
        return queries[order], ids[order]

    def counts(self):
        """The number of overlaps of every query row, int64."""
        counts = self.index.count_overlap(self.q.starts, self.q.ends,
                                          threads=self.threads, **self._keys())
        if len(self.empty_queries):
            queries, _ = self._kept_points()
            counts += np.bincount(queries, minlength=len(counts))
        if self.empty_index is not None:
            rows, starts, ends, codes = self._empty_record_queries()
            counts[rows] += self.empty_index.count_overlap(starts, ends, codes=codes,
                                                           threads=self.threads)
        return counts


def joint_codes(left, right):
    """One code per row of two columns, equal where their values are, -1
    where missing: (left codes, right codes)."""
    codes, _ = pd.factorize(pd.concat([pd.Series(left).reset_index(drop=True),
                                       pd.Series(right).reset_index(drop=True)],
                                      ignore_index=True))
    return codes[:len(left)], codes[len(left):]


def same_on(q, r, on, queries, ids):
    """Which pairs agree in every column of `on` (a missing value agrees
    with nothing)."""
    kept = np.ones(len(queries), dtype=bool)
    for column in on:
        left, right = joint_codes(q.frame[column], r.frame[column])
        left, right = left[queries], right[ids]
        kept &= (left == right) & (left >= 0)
    return kept


def check_on(on, *frames):
    if on is None:
        return []
    on = [on] if isinstance(on, str) else list(on)
    for name, frame in frames:
        absent = [c for c in on if c not in frame.columns]
        if absent:
            raise ValueError(f"on= names {absent[0]!r}, which {name} lacks")
    return on


# ---------------------------------------------------------------- columns


def _integer(dtype):
    return getattr(dtype, "kind", "") in "iu"


def take(column, rows, coordinate=False, fill=False):
    """column's values at rows (positions), -1 standing for a missing
    value. With fill (a side that may miss values, as bioframe treats it,
    missing some or not) pandas' own filling: integers become floats, bools
    objects, Categoricals and nullable columns keep their dtype, and
    coordinates become nullable Int64; without, the column's dtype."""
    if not fill:
        if isinstance(column.dtype, np.dtype):
            return column.to_numpy().take(rows)
        return column.array.take(rows)
    missing = rows < 0
    if len(column) == 0:  # nothing to take: all missing, in the filled dtype
        if coordinate and _integer(column.dtype):
            return pd.arrays.IntegerArray(np.zeros(len(rows), np.int64), missing)
        column = pd.Series(column.array).reindex([-1])
        rows = np.zeros(len(rows), np.int64)
    if coordinate and _integer(column.dtype):
        at = np.where(missing, 0, rows)
        if isinstance(column.dtype, np.dtype):
            data = column.to_numpy().take(at)
        else:
            data = column.to_numpy(dtype=np.int64, na_value=0).take(at)
            missing = missing | column.isna().to_numpy().take(at)
        return pd.arrays.IntegerArray(data.astype(np.int64), missing)
    if isinstance(column.dtype, np.dtype):
        values = column.to_numpy()
        if values.dtype.kind in "iub":  # as pandas fills them, missing or not
            values = values.astype(np.float64 if values.dtype.kind != "b" else object)
        return pd.api.extensions.take(values, rows, allow_fill=True)
    return column.array.take(rows, allow_fill=True)


def nullable(values, missing, fill=False):
    """int64 values with missing ones: Int64 when some may be, int64 else."""
    if not fill and (missing is None or not missing.any()):
        return np.asarray(values, dtype=np.int64)
    return pd.arrays.IntegerArray(np.asarray(values, dtype=np.int64), missing)


def side_columns(side, rows, suffix, with_index, with_input, fill=False, taken=None):
    """[(name, values)] of one frame's columns at rows (-1: missing; fill:
    as take() fills), with the row labels first as index+suffix when
    asked. taken: values already taken for some columns, by label."""
    columns = []
    if with_index:
        labels = pd.Series(side.frame.index.to_numpy())
        columns.append(("index" + suffix, take(labels, rows, True, fill)))
    if with_input:
        coordinates = set(side.cols[1:])
        for label in side.frame.columns:
            values = (taken or {}).get(label)
            if values is None:
                values = take(side.frame[label], rows, label in coordinates, fill)
            columns.append((f"{label}{suffix}", values))
    return columns


def frame_of(columns, length):
    """A frame of [(name, values)], names possibly repeated, RangeIndex."""
    if not columns:
        return pd.DataFrame(index=pd.RangeIndex(length))
    # copy=False keeps each column its own block: consolidating them into
    # one two-dimensional block per dtype copies every value again, which
    # for a join of millions of rows cost more than finding its pairs.
    frame = pd.DataFrame({k: values for k, (_, values) in enumerate(columns)}, copy=False)
    frame.columns = [name for name, _ in columns]
    return frame
