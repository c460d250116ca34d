"""The frames functions on a Dask data frame of queries against an in-memory
frame of records: overlap, count_overlaps, coverage and closest.

    import dask.dataframe as dd, distributed, stabbing.dask
    client = distributed.Client("tcp://scheduler:8786")
    variants = dd.read_parquet("variants/*.parquet")     # larger than memory
    genes = pandas.read_csv("genes.tsv", sep="\\t")        # fits in memory
    hits = stabbing.dask.overlap(variants, genes, how="inner")
    hits.to_parquet("hits/")

The records' index is built once, here, and goes to each worker once,
pickled, as one key of the task graph every partition's task depends on;
so does the records' frame. Each partition
of ddf1 is then answered on its own with the functions of stabbing.frames
(map_partitions), so ddf1 may be larger than any machine's memory and
spread over many. Arguments are those of stabbing.frames; the result is a
Dask DataFrame with the dtypes the in-memory function gives when some
values are missing (a partition's own are cast to them).

Results keep each partition's rows together: count_overlaps and coverage
keep ddf1's index (the in-memory functions reset it); overlap and closest
number each partition's rows from 0 (`.compute().reset_index(drop=True)`
numbers them through). Dask is imported on first use: `import stabbing`
works without it.
"""

from . import frames
from ._frame_columns import FrameColumns, as_frame, build_index

__all__ = ["overlap", "count_overlaps", "coverage", "closest"]


def _dask():
    try:
        import dask
        import dask.dataframe
    except ImportError as error:
        raise ImportError("stabbing.dask needs Dask (python3-dask, and "
                          "python3-distributed for a cluster)") from error
    return dask


def _shipped(df2, cols2, index, needs_index=True):
    """(records, index) as delayed keys of the graph, each sent to a worker
    once (the index pickles through its saved form); index is None when
    not needed."""
    dask = _dask()
    records, _ = as_frame(df2, "df2")
    shipped_records = dask.delayed(records, pure=True)
    if not needs_index:
        return shipped_records, None
    if index is None:
        index = build_index(FrameColumns(records, cols2, "df2"))
    return shipped_records, dask.delayed(index, pure=False)


def _check_ddf(ddf1):
    dask = _dask()
    if not isinstance(ddf1, dask.dataframe.DataFrame):
        raise TypeError(f"ddf1 must be a Dask DataFrame, not {type(ddf1).__name__}: "
                        "for a pandas frame use stabbing.overlap and the others")


def _cast(result, meta):
    """result with meta's dtypes where they differ."""
    differ = {c: t for c, t in meta.dtypes.items() if result[c].dtype != t}
    return result.astype(differ) if differ else result


def _overlap_part(part, records, index, meta, options):
    return _cast(frames.overlap(part, records, index=index, **options), meta)


def _count_part(part, records, index, meta, options):
    out = frames.count_overlaps(part, records, index=index, **options)
    out.index = part.index
    return out


def _coverage_part(part, records, meta, options):
    out = frames.coverage(part, records, **options)
    out.index = part.index
    return out


def _closest_part(part, records, index, meta, options):
    return _cast(frames.closest(part, records, index=index, **options), meta)


def overlap(ddf1, df2, how="left", *, index=None, **options):
    """stabbing.overlap(partition, df2, how, **options) for each partition of
    ddf1: a Dask DataFrame. how: "inner" or "left" (a partition cannot know
    which rows of df2 the others match, so "right" and "outer" are a
    ValueError). index: an IntervalIndex.from_frame(df2) to ship instead of
    building one."""
    _check_ddf(ddf1)
    if how not in ("inner", "left"):
        raise ValueError(f"how must be 'inner' or 'left' on a Dask frame, not {how!r}")
    options = dict(options, how=how)
    meta = frames._overlap_meta(ddf1._meta_nonempty, df2, **options)
    records, shipped = _shipped(df2, options.get("cols2"), index)
    return ddf1.map_partitions(_overlap_part, records, shipped, meta, options,
                               meta=meta, align_dataframes=False)


def count_overlaps(ddf1, df2, *, index=None, **options):
    """stabbing.count_overlaps(partition, df2, **options) for each partition of
    ddf1, which keeps its index: a Dask DataFrame."""
    _check_ddf(ddf1)
    meta = frames.count_overlaps(ddf1._meta, as_frame(df2, "df2")[0].iloc[:0], **options)
    records, shipped = _shipped(df2, options.get("cols2"), index)
    return ddf1.map_partitions(_count_part, records, shipped, meta, options,
                               meta=meta, align_dataframes=False)


def coverage(ddf1, df2, **options):
    """stabbing.coverage(partition, df2, **options) for each partition of
    ddf1, which keeps its index: a Dask DataFrame. df2's intervals are merged
    once, here, and the merged ones shipped."""
    _check_ddf(ddf1)
    meta = frames.coverage(ddf1._meta, as_frame(df2, "df2")[0].iloc[:0], **options)
    merged = frames.merge(df2, cols=options.get("cols2"))  # what coverage counts
    records, _ = _shipped(merged, options.get("cols2"), None, needs_index=False)
    return ddf1.map_partitions(_coverage_part, records, meta, options, meta=meta,
                               align_dataframes=False)


def closest(ddf1, df2, *, index=None, **options):
    """stabbing.closest(partition, df2, **options) for each partition of
    ddf1: a Dask DataFrame (df2 is needed: a partition cannot look for the
    closest among the other partitions)."""
    _check_ddf(ddf1)
    if df2 is None:
        raise ValueError("closest on a Dask frame needs df2")
    meta = frames._closest_meta(ddf1._meta_nonempty, df2, **options)
    records, shipped = _shipped(df2, options.get("cols2"), index)
    return ddf1.map_partitions(_closest_part, records, shipped, meta, options,
                               meta=meta, align_dataframes=False)
