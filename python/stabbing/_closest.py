"""The k intervals of df2 closest to each of df1 (bioframe.closest), from the
index's nearest queries on either side and its overlaps."""

import numpy as np
import pandas as pd

from ._joins import Overlaps, frame_of, nullable, side_columns


def _before_after(index, q, keys, k, threads, before, after):
    """[(query rows, record ids, distances)] of the records on each asked
    side of the queries, out to k gaps."""
    found = []
    for side, asked in (("before", before), ("after", after)):
        if asked:
            found.append(index.nearest_to_interval(q.starts, q.ends, threads=threads,
                                                   side=side, distances=k, **keys))
    return found


def _empty_records(overlaps, k, threads, before, after):
    """The same for df2's empty records, which the index holds as [c, c + 1)
    in overlaps.empty_index: one at c lies before [a, b) when c <= a, at
    a - c, and after it when c >= b, at c - b."""
    q, empty = overlaps.q, overlaps.empty_index
    rows = q.valid()
    codes = empty.sequence_codes(q.chrom.iloc[rows])
    found = []
    if before:
        queries, ids, gaps = empty.nearest(q.starts[rows].astype(np.int64) + 1,
                                           codes=codes, side="before", distances=k,
                                           threads=threads)
        found.append((rows[queries], ids, gaps))
    if after:
        queries, ids, gaps = empty.nearest(q.ends[rows].astype(np.int64) - 1,
                                           codes=codes, side="after", distances=k,
                                           threads=threads)
        found.append((rows[queries], ids, gaps))
    return found


def candidates(index, q, r, k, ignore_overlaps, ignore_upstream, ignore_downstream,
               threads):
    """(query rows, record rows, distances, whether they overlap) of every
    record that may be among a query's k closest, each pair once."""
    overlaps = Overlaps(index, q, r, threads)
    before, after = not ignore_upstream, not ignore_downstream
    found = _before_after(index, q, q.query_keys(index), k, threads, before, after)
    if overlaps.empty_index is not None:
        found += _empty_records(overlaps, k, threads, before, after)
    found = [(a, b, c, np.zeros(len(a), bool)) for a, b, c in found]
    if not ignore_overlaps:  # first: a pair found twice is kept as overlapping
        queries, ids = overlaps.pairs()
        found.insert(0, (queries, ids, np.zeros(len(queries), np.int64),
                         np.ones(len(queries), bool)))
    if not found:
        return (np.empty(0, np.int64),) * 3 + (np.empty(0, bool),)
    queries, ids, distances, overlapping = (np.concatenate(parts) for parts in zip(*found))
    # An empty record at an empty query's position lies on both sides, one at
    # a query's start both before it and overlapping it.
    _, first = np.unique(queries * max(len(r), 1) + ids, return_index=True)
    return queries[first], ids[first], distances[first], overlapping[first]


def _ranked(queries, ids, distances, tie, k):
    """The positions of the k nearest of each query: by distance, then tie
    (lower first), then record row; in query order."""
    keys = (ids,) if tie is None else (ids, tie[ids])
    order = np.lexsort(keys + (distances, queries))
    queries = queries[order]
    group_first = np.flatnonzero(np.diff(queries, prepend=-1))
    rank = np.arange(len(queries)) - np.repeat(group_first,
                                               np.diff(np.append(group_first, len(queries))))
    return order[rank < k]


def closest_rows(index, q, r, k, ignore_overlaps, ignore_upstream, ignore_downstream,
                 tie_breaking_col, threads, itself):
    """(query rows, record rows, distances, overlapping) of the chosen pairs,
    with a row (query, -1) for each query without any; in query order."""
    queries, ids, distances, overlapping = candidates(
        index, q, r, k, ignore_overlaps, ignore_upstream, ignore_downstream, threads)
    if itself:
        kept = queries != ids
        queries, ids, distances, overlapping = (
            queries[kept], ids[kept], distances[kept], overlapping[kept])
    tie = None
    if tie_breaking_col is not None:
        if tie_breaking_col not in r.frame.columns:
            raise ValueError(f"tie_breaking_col {tie_breaking_col!r} is not a column of df2")
        tie, _ = pd.factorize(r.frame[tie_breaking_col], sort=True)
        tie = np.where(tie < 0, np.iinfo(np.int64).max, tie)
    chosen = _ranked(queries, ids, distances, tie, k)
    queries, ids = queries[chosen], ids[chosen]
    distances, overlapping = distances[chosen], overlapping[chosen]
    seen = np.zeros(len(q), bool)
    seen[queries] = True
    lonely = np.flatnonzero(~seen)
    if len(lonely):
        queries = np.concatenate([queries, lonely])
        order = np.argsort(queries, kind="stable")
        queries = queries[order]
        ids = np.concatenate([ids, np.full(len(lonely), -1)])[order]
        distances = np.concatenate([distances, np.zeros(len(lonely), np.int64)])[order]
        overlapping = np.concatenate([overlapping, np.zeros(len(lonely), bool)])[order]
    return queries, ids, distances, overlapping


def closest_frame(q, r, queries, ids, distances, overlapping, suffixes, return_input,
                  return_index, return_distance, return_overlap):
    """The frame closest() gives for the chosen pairs."""
    columns = []
    if return_index:
        columns.append(("index" + suffixes[0], queries.astype(np.int64)))
    columns += side_columns(q, queries, suffixes[0], False, return_input)
    missing = ids < 0
    if return_index:
        columns.append(("index" + suffixes[1], nullable(ids, missing)))
    columns += side_columns(r, ids, suffixes[1], False, return_input, fill=True)
    if return_overlap:
        at_q, at_r = np.maximum(queries, 0), np.maximum(ids, 0)
        if len(r) and len(q):
            starts = np.maximum(q.starts.take(at_q), r.starts.take(at_r))
            ends = np.minimum(q.ends.take(at_q), r.ends.take(at_r))
        else:
            starts = ends = np.zeros(len(queries), np.int64)
        columns += [("have_overlap", overlapping.copy()),
                    ("overlap_start", nullable(starts, ~overlapping)),
                    ("overlap_end", nullable(ends, ~overlapping))]
    if return_distance:
        columns.append(("distance", pd.arrays.IntegerArray(distances.astype(np.int64),
                                                           missing.copy())))
    return frame_of(columns, len(queries))
