"""The frames functions against bioframe 0.3.3 on random frames: many
sequences, some only one frame holds, touching, nested and empty intervals,
null rows, Categorical sequences, index labels, empty frames; the same rows
and columns, and the same dtypes but where the docstrings say ours differ."""

import numpy as np
import pandas as pd
import pytest

import stabbing
from frame_cases import assert_same, random_frame, random_pair, rows_of

bioframe = pytest.importorskip("bioframe")

ROUNDS = 60
SHAPES = [dict(), dict(null_rows=True), dict(categorical=True), dict(index_labels=True)]
SHAPE_IDS = ["plain", "null rows", "categorical", "index labels"]


def reference(call, *frames):
    """bioframe's answer, or None where it fails on an empty frame."""
    try:
        return call()
    except (IndexError, ValueError, AttributeError):
        if all(len(f) for f in frames):
            raise
        return None


def complete_columns(frame, suffix, with_index):
    """The columns of the side of a join that misses nothing, which keep
    their dtypes (bioframe fills them)."""
    return [f"{c}{suffix}" for c in frame.columns] + (["index" + suffix] if with_index else [])


@pytest.mark.parametrize("shape", SHAPES, ids=SHAPE_IDS)
@pytest.mark.parametrize("how", ["inner", "left", "right", "outer"])
def test_overlap(shape, how):
    random = np.random.default_rng(abs(hash((how, str(shape)))) % 2**32)
    for _ in range(ROUNDS):
        df1, df2 = random_pair(random, **shape)
        options = dict(how=how, return_index=random.random() < 0.5,
                       return_overlap=random.random() < 0.5,
                       return_input=random.random() < 0.8,
                       suffixes=[("", "_"), ("_1", "_2")][int(random.integers(2))],
                       on=["strand"] if random.random() < 0.3 else None)
        if shape.get("index_labels") is None and options["return_index"] and \
                not isinstance(df1.index, pd.RangeIndex):
            continue
        ours = stabbing.overlap(df1, df2, **options)
        theirs = reference(lambda: bioframe.overlap(df1, df2, **options), df1, df2)
        if theirs is None:
            continue
        kept = []
        if how == "left":
            kept = complete_columns(df1, options["suffixes"][0], options["return_index"])
        elif how == "right":
            kept = complete_columns(df2, options["suffixes"][1], options["return_index"])
        assert_same(ours, theirs, dtypes_differ=kept)


@pytest.mark.parametrize("shape", SHAPES, ids=SHAPE_IDS)
def test_count_overlaps_and_coverage(shape):
    random = np.random.default_rng(7 + SHAPES.index(shape))
    for _ in range(ROUNDS):
        df1, df2 = random_pair(random, **shape)
        on = ["strand"] if random.random() < 0.3 else None
        for return_input in (True, False):
            ours = stabbing.count_overlaps(df1, df2, on=on, return_input=return_input)
            theirs = reference(lambda: bioframe.count_overlaps(
                df1, df2, on=on, return_input=return_input), df1, df2)
            if theirs is not None:
                assert_same(ours, theirs)
        ours = stabbing.coverage(df1, df2)
        theirs = reference(lambda: bioframe.coverage(df1, df2), df1, df2)
        if theirs is not None:
            assert_same(ours, theirs)


@pytest.mark.parametrize("shape", SHAPES, ids=SHAPE_IDS)
def test_subtract(shape):
    random = np.random.default_rng(17 + SHAPES.index(shape))
    for _ in range(ROUNDS):
        df1, df2 = random_pair(random, allow_empty=False, **shape)
        theirs = bioframe.subtract(df1, df2, return_index=True)
        ours = stabbing.subtract(df1, df2, return_index=True)
        # bioframe's join turns df1's other columns into floats and objects.
        assert_same(ours, theirs, dtypes_differ=["number", "flag", "value", "strand"])


@pytest.mark.parametrize("shape", SHAPES, ids=SHAPE_IDS)
def test_merge(shape):
    random = np.random.default_rng(27 + SHAPES.index(shape))
    for _ in range(ROUNDS):
        df, _ = random_pair(random, allow_empty=False, **shape)
        if shape.get("null_rows"):  # bioframe keeps null rows, ours leaves them out
            df = df[df.chrom.notna()]
        for min_dist in (0, None, 4):
            on = ["strand"] if random.random() < 0.3 else None
            assert_same(stabbing.merge(df, min_dist=min_dist, on=on),
                        bioframe.merge(df, min_dist=min_dist, on=on))


CLOSEST_OPTIONS = [dict(), dict(k=3), dict(ignore_overlaps=True), dict(ignore_upstream=True),
                   dict(ignore_downstream=True, k=2),
                   dict(ignore_overlaps=True, ignore_upstream=True, k=2),
                   dict(return_overlap=True, k=2)]  # bioframe's tie_breaking_col fails


def closest_by_query(frame, with_overlap=False):
    """Per df1 row its sorted distances (bioframe breaks ties among records
    at one distance otherwise than its documentation says: its search takes
    the later of those tied before an interval), and the overlap columns."""
    found = frame[frame["index_"].notna()]
    extra = ["overlap_start", "overlap_end"] if with_overlap else []
    return sorted(map(tuple, found[["index", "distance"] + extra].astype(object)
                      .fillna(-1).to_numpy().tolist()))


def distances(df1, df2, pairs):
    """The distance of each (df1 row, df2 row) pair of a closest() answer."""
    found = pairs[pairs["index_"].notna()]
    a, b = df1.start.to_numpy()[found["index"]], df1.end.to_numpy()[found["index"]]
    at = found["index_"].astype(int).to_numpy()
    c, d = df2.start.to_numpy()[at], df2.end.to_numpy()[at]
    assert (df1.chrom.to_numpy()[found["index"]] == df2.chrom.to_numpy()[at]).all()
    return np.maximum(0, np.maximum(c - b, a - d))


@pytest.mark.parametrize("options", CLOSEST_OPTIONS, ids=[str(o) for o in CLOSEST_OPTIONS])
def test_closest(options):
    """The same distances per df1 row as bioframe, each true of the record
    chosen (ties: test_closest_breaks_ties_by_row_order); bioframe drops some rows without a
    closest interval, where ours holds one of missing values."""
    random = np.random.default_rng(37 + CLOSEST_OPTIONS.index(options))
    compared = 0
    for _ in range(ROUNDS * 2):
        # bioframe lists an empty record at a query's start twice, as
        # overlapping and as before it: its k closest then hold it twice.
        df1, df2 = random_pair(random, allow_empty=False,
                               empties=options.get("k", 1) == 1)
        df1 = random_frame(random, len(df1), df1.chrom.unique(), 2000, empties=False)
        ours = stabbing.closest(df1, df2, return_index=True, **options)
        try:
            theirs = bioframe.closest(df1, df2, return_index=True, **options)
        except IndexError:  # bioframe fails where a side holds nothing to ignore
            continue
        compared += 1
        assert list(ours.columns) == list(theirs.columns)
        assert closest_by_query(ours) == closest_by_query(theirs)
        np.testing.assert_array_equal(distances(df1, df2, ours),
                                      ours["distance"].dropna().to_numpy(np.int64))
        answered = set(ours["index"][ours["index_"].notna()])
        assert set(theirs["index"][theirs["index_"].isna()]).isdisjoint(answered)
        assert set(ours["index"][ours["index_"].isna()]) == set(range(len(df1))) - answered
        for column in ours.columns:
            if column not in ("index_", "have_overlap", "overlap_start", "overlap_end"):
                assert ours[column].dtype == theirs[column].dtype, column
    assert compared >= ROUNDS // 4, f"bioframe answered {compared} rounds"


def test_closest_breaks_ties_by_row_order():
    df1 = pd.DataFrame({"chrom": ["c"], "start": [100], "end": [110]})
    df2 = pd.DataFrame({"chrom": ["c"] * 4, "start": [80, 120, 85, 120],
                        "end": [90, 130, 90, 125], "rank": [3, 2, 1, 0]})
    ours = stabbing.closest(df1, df2, k=2, return_index=True)
    assert ours["index_"].tolist() == [0, 1] and ours["distance"].tolist() == [10, 10]
    ours = stabbing.closest(df1, df2, k=2, return_index=True, tie_breaking_col="rank")
    assert ours["index_"].tolist() == [3, 2]


def test_closest_among_one_frame():
    random = np.random.default_rng(5)
    for _ in range(ROUNDS):
        df = random_frame(random, int(random.integers(2, 60)), np.array(["a", "b"]), 500,
                          empties=False)
        ours = stabbing.closest(df, return_index=True)
        try:
            theirs = bioframe.closest(df, return_index=True)
        except IndexError:  # bioframe fails on a sequence of one interval
            continue
        assert closest_by_query(ours) == closest_by_query(theirs)
        assert (ours["index"] != ours["index_"]).all()


def test_pyranges_are_read_through_their_columns():
    pyranges = pytest.importorskip("pyranges")
    random = np.random.default_rng(3)
    df1, df2 = random_pair(random, allow_empty=False, empties=False)
    ranges1 = pyranges.PyRanges(df1.rename(columns={"chrom": "Chromosome", "start": "Start",
                                                    "end": "End", "strand": "Strand"}))
    ours = stabbing.count_overlaps(ranges1, df2, on=None)
    expected = bioframe.count_overlaps(ranges1.df, df2,
                                       cols1=("Chromosome", "Start", "End"))
    assert_same(ours, expected)
    pairs = stabbing.overlap(ranges1, df2, how="inner", on=None)
    assert len(pairs) == len(bioframe.overlap(ranges1.df, df2, how="inner",
                                              cols1=("Chromosome", "Start", "End")))


def test_an_index_built_once_answers_as_the_frame_does():
    random = np.random.default_rng(11)
    df1, df2 = random_pair(random, allow_empty=False, null_rows=True)
    index = stabbing.IntervalIndex.from_frame(df2)
    for function in (stabbing.overlap, stabbing.count_overlaps, stabbing.closest):
        assert rows_of(function(df1, df2, index=index)) == rows_of(function(df1, df2))
    with pytest.raises(ValueError, match="half-open"):
        stabbing.overlap(df1, df2, index=stabbing.IntervalIndex.from_frame(df2, closed=True))


def test_faults_are_one_line_hints():
    df = pd.DataFrame({"chrom": ["a"], "start": [1], "end": [5]})
    cases = [
        (lambda: stabbing.IntervalIndex(df), TypeError, "from_frame"),
        (lambda: stabbing.IntervalIndex(df, df.end), TypeError, "from_frame"),
        (lambda: stabbing.IntervalIndex.from_frame(df).stab(df), TypeError, "column"),
        (lambda: stabbing.overlap(df.start, df), TypeError, "Series is one column"),
        (lambda: stabbing.overlap(df, df.to_numpy()), TypeError, "DataFrame"),
        (lambda: stabbing.overlap(df, df, cols2=("c", "s", "e")), ValueError, "cols="),
        (lambda: stabbing.overlap(df, df, how="cross"), ValueError, "inner"),
        (lambda: stabbing.overlap(df, df.astype({"start": float})), TypeError, "Int64"),
        (lambda: stabbing.overlap(df, df, on=["strand"]), ValueError, "strand"),
        (lambda: stabbing.closest(df, df, k=0), ValueError, "k must"),
    ]
    for call, error, hint in cases:
        with pytest.raises(error, match=hint) as raised:
            call()
        assert "\n" not in str(raised.value)
