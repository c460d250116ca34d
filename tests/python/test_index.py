"""The module against a numpy brute force on random record sets: both
conventions; sequences as names, integers, pandas Categoricals and nullable
columns, the index's own codes, or a single sequence; the integer dtypes,
the caller's ids, empty batches; threads inside a batch, batches answered in
chunks, and Python threads sharing one index."""

import concurrent.futures

import numpy as np
import pandas as pd
import pytest

import stabbing
from brute_force import RandomSet, assert_same_pairs, pairs_of, sorted_pairs

ROUNDS = 150
# How records and queries give their sequences: numpy str arrays, arrays of
# Python str objects (as pandas holds them) with missing entries in queries,
# integers of the caller's choosing (numpy, and pandas' nullable Int64 with
# missing entries in queries), pandas Categoricals whose codes are not the
# index's, names at build and the index's codes (codes=) in queries, or not at
# all.
FORMS = ["names", "objects", "integers", "nullable", "categorical", "index codes", "none"]
# The name the brute force gives a query whose sequence is missing.
MISSING = "chrNA"


def fitting_dtype(random, values):
    """A dtype among int32, uint32 and int64 that holds every value."""
    low, high = int(values.min(initial=0)), int(values.max(initial=0))
    choices = [np.int64]
    if -2**31 <= low and high < 2**31:
        choices.append(np.int32)
    if low >= 0 and high < 2**32:
        choices.append(np.uint32)
    return choices[random.integers(len(choices))]


def as_dtype(random, values):
    return values.astype(fitting_dtype(random, values))


def index_and_queries(random, closed, form):
    """A random set, its index built with sequences given in `form`, and
    the arguments that give query sequences the same way."""
    data = RandomSet(random, closed, sequence_count=1 if form == "none" else None)
    n = len(data.starts)
    ids = None
    expected_ids = np.arange(n)
    if random.random() < 0.5:
        expected_ids = random.permutation(n) * 7919 - (1 << 40)
        ids = as_dtype(random, expected_ids)
    # Integers of the caller's own choosing, one of them negative.
    code_of = np.array([7, -3, 1 << 40])
    pool = np.concatenate([data.names, ["chrUn", "chrZ"]])
    if form in ("names", "index codes"):
        sequences = data.sequences
    elif form == "objects":
        sequences = data.sequences.astype(object)
    elif form == "integers":
        sequences = code_of[data.codes]
    elif form == "nullable":
        sequences = pd.Series(code_of[data.codes], dtype="Int64")
    elif form == "categorical":
        # Categories in another order than the records', some never used.
        sequences = pd.Categorical(data.sequences, categories=random.permutation(pool))
    else:
        sequences = None
    index = stabbing.IntervalIndex(as_dtype(random, data.starts),
                                   as_dtype(random, data.ends), ids=ids,
                                   sequences=sequences, closed=closed)

    def query_sequences(count):
        """What a batch gives as its sequences, as keyword arguments, and
        the name each query asks (MISSING where it gives none)."""
        names = data.query_sequences(random, count)
        missing = random.random(count) < 0.1
        if form == "names":
            return {"sequences": names}, names
        if form == "index codes":
            return {"codes": index.sequence_codes(names)}, names
        if form == "objects":
            given = names.astype(object)
            given[missing] = [None, np.nan, pd.NA][int(random.integers(3))]
            return {"sequences": given}, np.where(missing, MISSING, names)
        if form in ("integers", "nullable"):
            # chrUn becomes 5, which the index does not hold.
            codes = np.array([code_of[int(s[3:]) - 1] if s != "chrUn" else 5
                              for s in names], dtype=np.int64)
            if form == "integers":
                return {"sequences": codes}, names
            given = pd.Series(codes, dtype="Int64")
            given[missing] = pd.NA
            return {"sequences": given}, np.where(missing, MISSING, names)
        if form == "categorical":
            given = pd.Categorical(np.where(missing, None, names),
                                   categories=random.permutation(pool))
            return {"sequences": given}, np.where(missing, MISSING, names)
        return {}, np.full(count, data.names[0])

    return data, index, expected_ids, query_sequences


@pytest.mark.parametrize("closed", [False, True], ids=["half-open", "closed"])
@pytest.mark.parametrize("form", FORMS)
def test_every_query_matches_brute_force(closed, form):
    random = np.random.default_rng(10 * closed + FORMS.index(form))
    for _ in range(ROUNDS):
        data, index, ids, query_sequences = index_and_queries(random, closed, form)
        assert len(index) == len(data.starts)
        assert index.closed == closed
        count = int(random.choice([0, 1, 40, 300]))
        given, names = query_sequences(count)

        points = data.points(random, count)
        mask, _ = data.expected_stab(points, names, ids)
        points = as_dtype(random, points)
        assert_same_pairs(index.stab(points, **given), pairs_of(mask, ids))
        np.testing.assert_array_equal(index.count_stab(points, **given), mask.sum(axis=1))
        np.testing.assert_array_equal(index.any_stab(points, **given), mask.any(axis=1))

        qstarts, qends = data.intervals(random, count)
        mask, _ = data.expected_overlap(qstarts, qends, names, ids)
        qstarts, qends = as_dtype(random, qstarts), as_dtype(random, qends)
        assert_same_pairs(index.overlap(qstarts, qends, **given), pairs_of(mask, ids))
        counts = index.count_overlap(qstarts, qends, **given)
        assert counts.dtype == np.int64
        np.testing.assert_array_equal(counts, mask.sum(axis=1))
        found = index.any_overlap(qstarts, qends, **given)
        assert found.dtype == np.bool_
        np.testing.assert_array_equal(found, mask.any(axis=1))


def test_half_open_and_closed_at_the_ends():
    """The same numbers read both ways: [10, 20) and [10, 20], the empty
    [30, 30) and the one-position [30, 30]."""
    starts, ends = np.array([10, 30]), np.array([20, 30])
    points = np.array([9, 10, 19, 20, 30, 31])
    half_open = stabbing.IntervalIndex(starts, ends)
    closed = stabbing.IntervalIndex(starts, ends, closed=True)
    assert half_open.count_stab(points).tolist() == [0, 1, 1, 0, 0, 0]
    assert closed.count_stab(points).tolist() == [0, 1, 1, 1, 1, 0]
    # Touching a half-open record is no overlap; an empty query overlaps nothing.
    assert half_open.count_overlap([0, 20, 15, 15], [10, 25, 15, 16]).tolist() == [0, 0, 0, 1]
    assert closed.count_overlap([0, 20, 15, 30], [10, 25, 15, 30]).tolist() == [1, 1, 1, 1]


def test_records_across_the_whole_range():
    """Records reaching both ends of -2**62..2**62 overflowed the span: the
    counts came out 0 and a single such record aborted in malloc."""
    low, high = -(1 << 62), 1 << 62
    both = stabbing.IntervalIndex([low, 10], [high, 20])
    assert both.count_stab([15, -5, 0]).tolist() == [2, 1, 1]
    whole = stabbing.IntervalIndex([low], [high])
    assert whole.count_stab([low, high - 1, high]).tolist() == [1, 1, 0]
    closed = stabbing.IntervalIndex([low], [high - 1], closed=True)
    assert closed.count_stab([low, high - 1]).tolist() == [1, 1]


def big_set(random):
    data = RandomSet(random, False, n=3000, origin=0, span=100000, spanning=0.001)
    index = stabbing.IntervalIndex(data.starts, data.ends, sequences=data.sequences)
    points = data.points(random, 60000)
    names = data.query_sequences(random, 60000)
    return data, index, points, names


def test_threads_give_the_same_answers():
    random = np.random.default_rng(7)
    data, index, points, names = big_set(random)
    qstarts = points
    qends = points + random.integers(0, 1000, size=len(points))
    one = sorted_pairs(index.stab(points, names))
    overlaps = sorted_pairs(index.overlap(qstarts, qends, names))
    counts = index.count_stab(points, names)
    for threads in (0, 2, 7):
        assert_same_pairs(index.stab(points, names, threads=threads), one)
        assert_same_pairs(index.overlap(qstarts, qends, names, threads=threads), overlaps)
        np.testing.assert_array_equal(index.count_stab(points, names, threads=threads), counts)
        np.testing.assert_array_equal(
            index.any_overlap(qstarts, qends, names, threads=threads),
            index.any_overlap(qstarts, qends, names))


def test_one_index_shared_by_python_threads():
    """Eight Python threads ask one index at once, each its own batches,
    while the GIL is released; every answer is the one asked alone."""
    random = np.random.default_rng(8)
    data, index, points, names = big_set(random)
    batches = [(points[k::8], names[k::8]) for k in range(8)]
    alone = [sorted_pairs(index.stab(p, s)) for p, s in batches]
    counts_alone = [index.count_overlap(p, p + 100, s) for p, s in batches]

    def ask(k):
        p, s = batches[k]
        results = []
        for _ in range(5):
            results.append((sorted_pairs(index.stab(p, s, threads=2)),
                            index.count_overlap(p, p + 100, s)))
        return k, results

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for k, results in pool.map(ask, range(8)):
            for pairs, counts in results:
                np.testing.assert_array_equal(pairs, alone[k])
                np.testing.assert_array_equal(counts, counts_alone[k])
