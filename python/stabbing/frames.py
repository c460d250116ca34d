"""Interval operations on pandas data frames, with bioframe's arguments and
results: overlap, count_overlaps, coverage, closest, subtract and merge.

Each takes data frames (or PyRanges) whose rows are intervals — a sequence
column and half-open [start, end) integer columns, by default "chrom",
"start" and "end" (a PyRanges' "Chromosome", "Start", "End"; cols1=/cols2=
name others) — and returns a new pandas DataFrame with a RangeIndex, the
rows and columns bioframe 0.3.3 gives for the same call. The searching is
the index's: df2 is indexed once per call (or given once as index=, an
IntervalIndex.from_frame(df2)), then df1's rows are asked as one batch.

Two intervals overlap as in bioframe: [a, b) and [c, d) when a < d and
c < b, so touching ones do not, and an empty interval [s, s) overlaps those
holding both s - 1 and s. A null row (its sequence, start or end missing)
overlaps nothing. Sequence columns are read as they are: names (objects,
pandas strings, Categoricals, read through their categories without
conversion) or integers, the same kind in both frames.

Where the results differ from bioframe's, each function's docstring says so;
in short: columns that miss no value keep their dtype (bioframe turns df1's
columns nullable or float in a left join), ids missing from a result are
nullable Int64 rather than floats, and every function answers empty frames.
"""

import numpy as np
import pandas as pd

from ._closest import closest_frame, closest_rows
from ._core import IntervalIndex
from ._frame_columns import FrameColumns, build_index
from ._joins import (Overlaps, check_on, frame_of, nullable, same_on, side_columns,
                     take)

__all__ = ["overlap", "count_overlaps", "coverage", "closest", "subtract", "merge"]

HOW = ("left", "right", "outer", "inner")


def _index_for(index, records):
    """The index over the records: the one given (checked to fit) or a new
    one."""
    if index is None:
        return build_index(records)
    if index.closed:
        raise ValueError("index= must be half-open, as bioframe's intervals are: build "
                         "it with IntervalIndex.from_frame(df2) (closed=False)")
    if len(index) > len(records):
        raise ValueError(f"index= holds {len(index)} records, but df2 has {len(records)} "
                         "rows: give the index IntervalIndex.from_frame(df2) built")
    return index


def _sides(df1, df2, cols1, cols2):
    return FrameColumns(df1, cols1, "df1"), FrameColumns(df2, cols2, "df2")


def _suffixes(suffixes):
    if len(suffixes) != 2:
        raise ValueError(f"suffixes must be two strings, not {suffixes!r}")
    return suffixes


def _pairs(q, r, index, on, threads):
    queries, ids = Overlaps(_index_for(index, r), q, r, threads).pairs()
    if on:
        kept = same_on(q, r, on, queries, ids)
        queries, ids = queries[kept], ids[kept]
    return queries, ids


def _unmatched(count, matched):
    seen = np.zeros(count, dtype=bool)
    seen[matched] = True
    return np.flatnonzero(~seen)


def _with_unmatched(queries, ids, lonely):
    """The pairs with a row (query, -1) for each query in lonely (sorted,
    none of them in queries), each put where its query falls in query
    order."""
    if len(lonely) == 0:
        return queries, ids
    total = len(queries) + len(lonely)
    at_pairs = np.arange(len(queries)) + np.searchsorted(lonely, queries)
    at_lonely = np.arange(len(lonely)) + np.searchsorted(queries, lonely)
    all_queries = np.empty(total, np.int64)
    all_ids = np.empty(total, np.int64)
    all_queries[at_pairs], all_ids[at_pairs] = queries, ids
    all_queries[at_lonely], all_ids[at_lonely] = lonely, -1
    return all_queries, all_ids


def overlap(df1, df2, how="left", return_input=True, return_index=False,
            return_overlap=False, suffixes=("", "_"), keep_order=None, cols1=None,
            cols2=None, on=None, *, index=None, threads=1):
    """The pairs of overlapping intervals of df1 and df2, joined: bioframe.overlap.

    overlap(df1, df2, how="left", return_input=True, return_index=False,
            return_overlap=False, suffixes=("", "_"), keep_order=None,
            cols1=None, cols2=None, on=None, *, index=None, threads=1)
        -> pandas.DataFrame

    One row per pair: df1's columns with suffixes[0] appended to their
    names, then df2's with suffixes[1]. how: "inner" the pairs alone; "left"
    also each df1 row overlapping nothing (df2's columns missing); "right"
    each such df2 row; "outer" both. return_index adds each row's index
    label, as "index" + suffix, before its frame's columns; return_overlap
    adds overlap_start and overlap_end, where the two intervals overlap;
    return_input=False leaves the frames' columns out. on: columns both
    frames hold whose values must also agree (on=["strand"]); a missing
    value agrees with nothing.

    Rows come in df1's order (keep_order is accepted and always holds);
    a df1 row's pairs in no set order, the unmatched df2 rows of "right" and
    "outer" last, in df2's order. The columns of a frame whose rows may
    miss their partner (df2's in a left join, df1's in a right one, both in
    an outer one) take pandas' filling whether or not a value is missing:
    integers become float64, bools objects, coordinates and index labels
    nullable Int64, as bioframe's. Unlike bioframe, the other frame's columns,
    which miss nothing, keep their dtypes (bioframe fills both frames').

    index: an IntervalIndex.from_frame(df2, cols2) built once for many calls;
    threads: threads for the search (0: one per usable processor)."""
    if how not in HOW:
        raise ValueError(f"how must be one of {', '.join(HOW)}, not {how!r}")
    if keep_order and how != "left":
        raise ValueError("keep_order holds only for how='left'")
    suffixes = _suffixes(suffixes)
    q, r = _sides(df1, df2, cols1, cols2)
    on = check_on(on, ("df1", q.frame), ("df2", r.frame))
    queries, ids = _pairs(q, r, index, on, threads)
    lonely = _unmatched(len(r), ids)
    if how in ("left", "outer"):
        queries, ids = _with_unmatched(queries, ids, _unmatched(len(q), queries))
    if how in ("right", "outer"):
        queries = np.concatenate([queries, np.full(len(lonely), -1, np.int64)])
        ids = np.concatenate([ids, lonely])
    return _joined(q, r, queries, ids, how, suffixes, return_index, return_input,
                   return_overlap)


def _joined(q, r, queries, ids, how, suffixes, return_index, return_input,
            return_overlap):
    """The frame of the pairs (queries[k], ids[k]), -1 for a missing side;
    the sides that how lets miss values have filled dtypes."""
    fill_q, fill_r = how in ("right", "outer"), how in ("left", "outer")
    columns = side_columns(q, queries, suffixes[0], return_index, return_input, fill_q)
    taken = None
    if how == "inner" and return_input and q.chrom.dtype == r.chrom.dtype and isinstance(
            q.chrom.dtype, np.dtype):
        # A pair's sequences are equal: a copy of df1's, taken already, serves
        # df2's (a copy, not a fancy take: a third of the time).
        taken = {r.cols[0]: dict(columns)[f"{q.cols[0]}{suffixes[0]}"].copy()}
    columns += side_columns(r, ids, suffixes[1], return_index, return_input, fill_r, taken)
    if return_overlap:
        starts, ends, missing = _overlap_of(q, r, queries, ids)
        fill = how != "inner" or not all(
            isinstance(side.frame[side.cols[1]].dtype, np.dtype) for side in (q, r))
        columns += [("overlap_start", nullable(starts, missing, fill)),
                    ("overlap_end", nullable(ends, missing, fill))]
    return frame_of(columns, len(queries))


def _overlap_of(q, r, queries, ids):
    """Where each pair's intervals overlap: (starts, ends, where a side is
    missing)."""
    missing = (queries < 0) | (ids < 0)
    if len(q) == 0 or len(r) == 0:
        zeros = np.zeros(len(queries), np.int64)
        return zeros, zeros, missing
    at_q, at_r = np.maximum(queries, 0), np.maximum(ids, 0)
    starts = np.maximum(q.starts.take(at_q), r.starts.take(at_r))
    ends = np.minimum(q.ends.take(at_q), r.ends.take(at_r))
    return starts, ends, missing


def _overlap_meta(df1, df2, how="left", return_input=True, return_index=False,
                  return_overlap=False, suffixes=("", "_"), cols1=None, cols2=None,
                  **_):
    """An empty frame with the columns and dtypes overlap() gives df1 and df2
    when some rows miss their partner (how says which side may)."""
    q, r = _sides(df1, df2, cols1, cols2)
    fill_r = how in ("left", "outer")
    fill_q = how in ("right", "outer")
    queries = np.array([-1 if fill_q else 0], np.int64)
    ids = np.array([-1 if fill_r or len(r) == 0 else 0], np.int64)
    return _joined(q, r, queries, ids, how, suffixes, return_index, return_input,
                   return_overlap).iloc[:0]


def _input(side, return_input):
    """The frame's columns as a new frame with a RangeIndex, or an empty
    frame of as many rows."""
    if not return_input:
        return pd.DataFrame(index=pd.RangeIndex(len(side)))
    return side.frame.reset_index(drop=True)


def count_overlaps(df1, df2, suffixes=("", "_"), return_input=True, cols1=None,
                   cols2=None, on=None, *, index=None, threads=1):
    """df1 with a column "count": how many intervals of df2 overlap each row.

    count_overlaps(df1, df2, suffixes=("", "_"), return_input=True,
                   cols1=None, cols2=None, on=None, *, index=None, threads=1)
        -> pandas.DataFrame

    bioframe.count_overlaps: overlap as overlap() counts it (on= as there),
    count int64, df1's columns as they are (return_input=False: the count
    alone), a RangeIndex. index and threads as overlap() takes them;
    suffixes is accepted for bioframe's sake and names nothing."""
    _suffixes(suffixes)
    q, r = _sides(df1, df2, cols1, cols2)
    on = check_on(on, ("df1", q.frame), ("df2", r.frame))
    if on:
        queries, _ = _pairs(q, r, index, on, threads)
        counts = np.bincount(queries, minlength=len(q)).astype(np.int64)
    else:
        counts = Overlaps(_index_for(index, r), q, r, threads).counts()
    out = _input(q, return_input)
    out["count"] = counts
    return out


def _clusters(side, rows, min_dist, on_codes=()):
    """Clusters of the rows (positions of non-null rows): (rows in order of
    sequence, the on columns, start and end; the cluster number of each). Rows
    join the cluster before when they start at most min_dist past its
    furthest end (min_dist None: before it)."""
    codes, _ = pd.factorize(side.chrom.iloc[rows], sort=True) if not isinstance(
        side.chrom.dtype, pd.CategoricalDtype) else (
            side.chrom.cat.codes.to_numpy()[rows], None)
    keys = [side.ends[rows], side.starts[rows]] + [c[rows] for c in reversed(on_codes)] \
        + [codes]
    order = np.lexsort(keys)
    group = [codes[order]] + [c[rows][order] for c in on_codes]
    rows = rows[order]
    starts = side.starts[rows].astype(np.int64)
    ends = side.ends[rows].astype(np.int64)
    n = len(rows)
    first = np.ones(n, dtype=bool)
    if n:
        first[1:] = np.any([g[1:] != g[:-1] for g in group], axis=0)
    reach = _running_max(ends, np.flatnonzero(first))
    gap = 0 if min_dist is None else min_dist
    new = first.copy()
    if n > 1:
        later = starts[1:] - reach[:-1]
        new[1:] |= (later >= 0) if min_dist is None else (later > gap)
    return rows, np.cumsum(new) - 1


def _running_max(values, group_starts):
    """The running maximum of values, starting again at each group start."""
    out = values.copy()
    bounds = list(group_starts) + [len(values)]
    for low, high in zip(bounds[:-1], bounds[1:]):
        np.maximum.accumulate(out[low:high], out=out[low:high])
    return out


def _merged(side, rows, min_dist, on_codes=()):
    """The merged intervals of the rows: (first row of each cluster, its
    start, its end, how many rows it merges)."""
    rows, cluster = _clusters(side, rows, min_dist, on_codes)
    if len(rows) == 0:
        return EMPTY, EMPTY, EMPTY, EMPTY
    cut = np.flatnonzero(np.diff(cluster)) + 1
    bounds = np.concatenate([[0], cut])
    starts = side.starts[rows].astype(np.int64)
    ends = np.maximum.reduceat(side.ends[rows].astype(np.int64), bounds)
    return rows[bounds], starts[bounds], ends, np.diff(np.append(bounds, len(rows)))


EMPTY = np.empty(0, np.int64)


def merge(df, min_dist=0, cols=None, on=None):
    """The clusters of overlapping intervals, each as one interval: bioframe.merge.

    merge(df, min_dist=0, cols=None, on=None) -> pandas.DataFrame

    Intervals on one sequence join a cluster when they start at most
    min_dist past the furthest end of those before them (0: touching ones
    join; None: only overlapping ones). on: columns whose values must agree
    too, each value clustered apart. One row per cluster: the sequence,
    start, end, the on columns, and n_intervals (int64), ordered by
    sequence (a Categorical's category order, else sorted), the on columns
    and start; a RangeIndex. Null rows take part in no cluster (bioframe
    keeps them as rows of missing values)."""
    side = FrameColumns(df, cols, "df")
    on = check_on(on, ("df", side.frame))
    if min_dist is not None and min_dist < 0:
        raise ValueError(f"min_dist must be 0 or more, or None, not {min_dist}")
    rows = side.valid()
    rows = rows[~side.chrom.iloc[rows].isna().to_numpy()]
    on_codes = []
    for column in on:
        codes, _ = pd.factorize(side.frame[column], sort=True)
        rows = rows[codes[rows] >= 0]
        on_codes.append(codes)
    first, starts, ends, counts = _merged(side, rows, min_dist, on_codes)
    chrom, start, end = side.cols
    columns = [(chrom, take(side.chrom, first)), (start, starts), (end, ends)]
    columns += [(c, take(side.frame[c], first)) for c in on]
    columns.append(("n_intervals", counts.astype(np.int64)))
    return frame_of(columns, len(first))


def _merged_records(r):
    """r's intervals holding positions merged per sequence, as an index
    (ids: cluster numbers) and their (starts, ends)."""
    rows = r.valid()
    rows = rows[r.starts[rows] != r.ends[rows]]
    rows = rows[~r.chrom.iloc[rows].isna().to_numpy()]
    first, starts, ends, _ = _merged(r, rows, 0)
    index = IntervalIndex(starts, ends, sequences=r.chrom.iloc[first])
    return index, starts, ends


def coverage(df1, df2, suffixes=("", "_"), return_input=True, cols1=None, cols2=None,
             *, threads=1):
    """df1 with a column "coverage": how many of each row's positions df2 covers.

    coverage(df1, df2, suffixes=("", "_"), return_input=True, cols1=None,
             cols2=None, *, threads=1) -> pandas.DataFrame

    bioframe.coverage: df2's intervals are merged first, so a position
    covered twice counts once. coverage has the dtype of df1's start column
    (as bioframe's), df1's columns are as they are (return_input=False: the
    coverage alone), a RangeIndex; suffixes names nothing."""
    _suffixes(suffixes)
    q, r = _sides(df1, df2, cols1, cols2)
    merged, starts, ends = _merged_records(r)
    queries, ids = merged.overlap(q.starts, q.ends, threads=threads,
                                  **q.query_keys(merged))
    covered = np.zeros(len(q), np.int64)
    if len(queries):
        lengths = (np.minimum(q.ends[queries], ends[ids])
                   - np.maximum(q.starts[queries], starts[ids])).astype(np.int64)
        bounds = np.flatnonzero(np.diff(queries, prepend=-1))
        covered[queries[bounds]] = np.add.reduceat(lengths, bounds)
    out = _input(q, return_input)
    dtype = q.frame[q.cols[1]].dtype
    out["coverage"] = pd.array(covered).astype(dtype) if len(q) else covered
    return out


END_OF_SEQUENCE = 1 << 62  # the last coordinate the index takes


def _gaps(r):
    """The gaps of r per sequence, as bioframe's complement makes them: from
    0 to the first cluster of overlapping or touching intervals, between
    clusters, and after the last to the end of the sequence. A FrameColumns
    of them, in order along each sequence."""
    rows = r.valid()
    rows = rows[~r.chrom.iloc[rows].isna().to_numpy()]
    first, starts, ends, _ = _merged(r, rows, 0)
    if len(first) == 0:
        return None
    chrom = r.chrom.iloc[first].reset_index(drop=True)
    new = np.ones(len(first), bool)
    new[1:] = chrom.to_numpy()[1:] != chrom.to_numpy()[:-1]
    last = np.append(new[1:], True)
    gap_starts = np.where(new, 0, np.roll(ends, 1))
    gap_ends = starts
    at = np.concatenate([np.arange(len(first)), np.flatnonzero(last)])
    gap_starts = np.concatenate([gap_starts, ends[last]])
    gap_ends = np.concatenate([gap_ends, np.full(last.sum(), END_OF_SEQUENCE)])
    kept = gap_starts <= gap_ends
    order = np.lexsort((gap_starts[kept], at[kept]))
    frame = pd.DataFrame({"chrom": chrom.iloc[at[kept][order]].reset_index(drop=True),
                          "start": gap_starts[kept][order], "end": gap_ends[kept][order]})
    return FrameColumns(frame, None, "gaps")


def subtract(df1, df2, return_index=False, suffixes=("", "_"), cols1=None, cols2=None,
             *, threads=1):
    """The parts of df1's intervals that no interval of df2 covers: bioframe.subtract.

    subtract(df1, df2, return_index=False, suffixes=("", "_"), cols1=None,
             cols2=None, *, threads=1) -> pandas.DataFrame

    As bioframe does, df1 is trimmed by the gaps of df2 from position 0:
    each df1 row gives a row per gap it overlaps, as overlap() finds them, with its columns (start and
    end nullable Int64, as bioframe's; the others keep their dtype, where
    bioframe turns integers into floats). Pieces of no length are left out,
    except an empty row's, which stays when it lies strictly inside a gap;
    null rows give none; a row on a sequence df2 lacks stays whole.
    return_index adds "index" + suffixes[0], the df1 row's index label, and
    "sub_index" + suffixes[1], the number of the gap among those the row
    overlaps. Rows in df1's order, pieces in order; a RangeIndex."""
    suffixes = _suffixes(suffixes)
    q, r = _sides(df1, df2, cols1, cols2)
    gaps = _gaps(r)
    rows = q.valid()
    if gaps is None:
        queries, ids = rows, np.full(len(rows), -1)
    else:
        index = build_index(gaps)
        queries, ids = Overlaps(index, q, gaps, threads).pairs()
        # Rows on sequences without gaps: df2 holds none of theirs.
        elsewhere = rows[index.sequence_codes(q.chrom.iloc[rows]) < 0]
        queries = np.concatenate([queries, elsewhere])
        ids = np.concatenate([ids, np.full(len(elsewhere), -1)])
    order = np.lexsort((ids, queries))
    queries, ids = queries[order], ids[order]
    first = np.flatnonzero(np.diff(queries, prepend=-1))
    number = np.arange(len(queries)) - np.repeat(first, np.diff(np.append(first,
                                                                          len(queries))))
    whole = ids < 0
    starts, ends = q.starts[queries].astype(np.int64), q.ends[queries].astype(np.int64)
    if gaps is not None:
        at = np.maximum(ids, 0)
        starts = np.where(whole, starts, np.maximum(starts, gaps.starts[at]))
        ends = np.where(whole, ends, np.minimum(ends, gaps.ends[at]))
    # An empty row's piece stays inside its gap: (0, end of sequence) when
    # the row's sequence has no gaps.
    kept = (starts < ends) | ((starts == ends) & (~whole | (starts > 0)))
    piece_rows, number = queries[kept], number[kept]
    piece_starts, piece_ends = starts[kept], ends[kept]
    columns = []
    chrom, start, end = q.cols
    for label in q.frame.columns:
        if label == start:
            columns.append((label, pd.array(piece_starts, dtype="Int64")))
        elif label == end:
            columns.append((label, pd.array(piece_ends, dtype="Int64")))
        else:
            columns.append((label, take(q.frame[label], piece_rows)))
    if return_index:
        labels = pd.Series(q.frame.index.to_numpy())
        columns += [("index" + suffixes[0], take(labels, piece_rows, True, fill=True)),
                    ("sub_index" + suffixes[1], pd.array(number, dtype="Int64"))]
    return frame_of(columns, len(piece_rows))


def closest(df1, df2=None, k=1, ignore_overlaps=False, ignore_upstream=False,
            ignore_downstream=False, tie_breaking_col=None, return_input=True,
            return_index=False, return_distance=True, return_overlap=False,
            suffixes=("", "_"), cols1=None, cols2=None, *, index=None, threads=1):
    """The k intervals of df2 closest to each interval of df1: bioframe.closest.

    closest(df1, df2=None, k=1, ignore_overlaps=False, ignore_upstream=False,
            ignore_downstream=False, tie_breaking_col=None, return_input=True,
            return_index=False, return_distance=True, return_overlap=False,
            suffixes=("", "_"), cols1=None, cols2=None, *, index=None,
            threads=1) -> pandas.DataFrame

    The distance of [a, b) and [c, d) on one sequence is the positions
    between them, max(0, c - b, a - d): 0 for overlapping and touching
    intervals. Per df1 row its k closest df2 rows, nearest first, ties by
    tie_breaking_col (lower first) and then by df2's row order; rows in df1's
    order. ignore_overlaps leaves out the overlapping ones (as overlap()
    finds them), ignore_upstream those before the interval (d <= a),
    ignore_downstream those after it (c >= b). df2=None: the closest other
    rows of df1. Columns: "index" + suffixes[0] and df1's, "index" +
    suffixes[1] and df2's (return_index, return_input), have_overlap,
    overlap_start, overlap_end (return_overlap), distance (return_distance).

    The search is the index's nearest queries, out to k distinct distances
    on each side, never a scan. Unlike bioframe, every df1 row without a
    closest interval (none on its sequence, all ignored, a null row) gives
    one row with df2's columns missing, where bioframe gives such a row for
    some and drops others; df2's positions are nullable Int64 where
    bioframe's are floats; an empty record at an empty query's position,
    on both sides, is listed once; empty frames are answered. index and
    threads as overlap() takes them."""
    if k < 1:
        raise ValueError(f"k must be 1 or more, not {k}")
    suffixes = _suffixes(suffixes)
    itself = df2 is None
    q, r = _sides(df1, df1 if itself else df2, cols1, cols1 if itself else cols2)
    rows = closest_rows(_index_for(index, r), q, r, k, ignore_overlaps, ignore_upstream,
                        ignore_downstream, tie_breaking_col, threads, itself)
    return closest_frame(q, r, *rows, suffixes, return_input, return_index,
                         return_distance, return_overlap)


def _closest_meta(df1, df2, return_input=True, return_index=False,
                  return_distance=True, return_overlap=False, suffixes=("", "_"),
                  cols1=None, cols2=None, **_):
    """An empty frame with the columns and dtypes closest() gives when some
    rows have no closest interval."""
    q, r = _sides(df1, df2, cols1, cols2)
    none = np.array([-1], np.int64)
    return closest_frame(q, r, np.array([0]), none, np.zeros(1, np.int64),
                         np.zeros(1, bool), suffixes, return_input, return_index,
                         return_distance, return_overlap).iloc[:0]
