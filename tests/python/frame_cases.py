"""Random pairs of interval frames of the shapes bioframe's functions must be
matched on, and the comparison of two result frames: the same columns, the
same rows after sorting, the same dtypes but where ours are said to differ."""

import math

import numpy as np
import pandas as pd


def random_frame(random, n, names, span, null_rows=False, categorical=False,
                 empties=True, index_labels=False):
    """n intervals on the given sequence names: short, long, touching, nested
    and (when empties) empty ones, with a strand, an integer, a float and a
    bool column; null rows (sequence, start and end missing, start and end
    then nullable Int64) when asked."""
    chrom = names[random.integers(0, len(names), size=n)]
    starts = random.integers(0, span, size=n)
    lengths = random.choice([0, 1, 3, 10, 50, 200] if empties else [1, 3, 10, 50, 200],
                            size=n)
    ends = starts + lengths
    for k in range(1, n):
        draw = random.random()
        if draw < 0.15:  # touching the one before
            chrom[k], starts[k] = chrom[k - 1], ends[k - 1]
            ends[k] = starts[k] + lengths[k]
        elif draw < 0.25 and ends[k - 1] - starts[k - 1] >= 2:  # nested in it
            chrom[k], starts[k], ends[k] = chrom[k - 1], starts[k - 1] + 1, ends[k - 1] - 1
    frame = pd.DataFrame({
        "chrom": chrom.astype(object), "start": starts, "end": ends,
        "strand": random.choice(["+", "-"], size=n),
        "number": random.integers(0, 100, size=n),
        "value": random.random(n),
        "flag": random.random(n) < 0.5,
    })
    if null_rows and n:
        frame["start"] = frame["start"].astype("Int64")
        frame["end"] = frame["end"].astype("Int64")
        null = random.random(n) < 0.15
        frame.loc[null, "chrom"] = None
        frame.loc[null, ["start", "end"]] = pd.NA
    if categorical:
        frame["chrom"] = pd.Categorical(frame["chrom"])
    if index_labels:
        frame.index = random.permutation(n) * 3 + 7
    return frame


def random_pair(random, **options):
    """(df1, df2): sequences both hold, and some only one of them holds;
    now and then an empty frame."""
    count = int(random.integers(1, 12))
    shared = np.array([f"chr{k}" for k in range(count)])
    span = int(random.integers(50, 2000))
    names1 = np.concatenate([shared, ["only1"]])
    names2 = np.concatenate([shared, ["only2"]])
    n1, n2 = int(random.integers(1, 80)), int(random.integers(1, 80))
    if options.pop("allow_empty", True):
        n1 = 0 if random.random() < 0.08 else n1
        n2 = 0 if random.random() < 0.08 else n2
    return (random_frame(random, n1, names1, span, **options),
            random_frame(random, n2, names2, span, **options))


def _value(v):
    """A cell as a comparable Python value: missing ones as None, whole
    floats as ints (pandas' filling turns integers into floats)."""
    if v is None or v is pd.NA or (isinstance(v, float) and math.isnan(v)):
        return None
    if isinstance(v, (np.bool_, bool)):
        return bool(v)
    if isinstance(v, (np.integer, int)):
        return int(v)
    if isinstance(v, (np.floating, float)):
        return int(v) if float(v).is_integer() else round(float(v), 12)
    return v


def rows_of(frame):
    """The frame's rows as sorted tuples of comparable values."""
    rows = [tuple(_value(v) for v in row)
            for row in frame.astype(object).itertuples(index=False, name=None)]
    return sorted(rows, key=repr)


def assert_same(ours, theirs, dtypes_differ=()):
    """Same columns in the same order, the same rows in any order, the same
    dtypes except in the columns named."""
    assert list(ours.columns) == list(theirs.columns)
    assert isinstance(ours.index, pd.RangeIndex) and ours.index.start == 0
    for column in ours.columns:
        if column not in dtypes_differ:
            assert ours[column].dtype == theirs[column].dtype, (
                f"{column}: {ours[column].dtype} against bioframe's {theirs[column].dtype}")
    assert rows_of(ours) == rows_of(theirs)
