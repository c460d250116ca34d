"""What the module takes and gives back: arrays read where they lie
(strided views, fields of a record array, the other byte order, lists),
answers that own their memory, an index independent of the caller's arrays
once built, and a clear Python error for every misuse."""

import numpy as np
import pytest

import stabbing

STARTS = np.array([100, 150, 400, 5], dtype=np.int64)
ENDS = np.array([200, 300, 500, 5], dtype=np.int64)
NAMES = np.array(["chr1", "chr1", "chr2", "chr1"])


def pairs(answer):
    return sorted(zip(*(a.tolist() for a in answer)))


def test_arrays_are_read_where_they_lie():
    """Strided and reversed views, fields of a record array and big-endian
    arrays give the index built from plain int64 arrays."""
    plain = stabbing.IntervalIndex(STARTS, ENDS, sequences=NAMES)
    points = np.array([99, 100, 160, 250, 450, 5])
    names = np.array(["chr1"] * 4 + ["chr2", "chr1"])
    expected = pairs(plain.stab(points, names))
    assert expected == [(1, 0), (2, 0), (2, 1), (3, 1), (4, 2)]

    records = np.zeros(4, dtype=[("sequence", "U8"), ("end", "<u2"), ("start", ">i8")])
    records["start"], records["end"], records["sequence"] = STARTS, ENDS, NAMES
    wide = np.zeros((4, 3), dtype=np.int32)
    wide[:, 0], wide[:, 2] = STARTS, ENDS
    reversed_starts, reversed_ends = STARTS[::-1].copy()[::-1], ENDS[::-1].copy()[::-1]
    variants = [
        (records["start"], records["end"], records["sequence"]),
        (wide[:, 0], wide[:, 2], NAMES.astype(object)),
        (reversed_starts, reversed_ends, NAMES[::-1].copy()[::-1]),
        (STARTS.tolist(), ENDS.tolist(), NAMES.tolist()),
        (STARTS.astype(">i4"), ENDS.astype(np.uint16), NAMES.astype("S")),
    ]
    for starts, ends, sequences in variants:
        index = stabbing.IntervalIndex(starts, ends, sequences=sequences)
        assert pairs(index.stab(points, names)) == expected
        assert pairs(index.stab(points[::-1][::-1], names.astype(object))) == expected
        assert pairs(index.stab(points.astype(">i2"), names.astype("S"))) == expected


def test_answers_own_their_memory_and_the_index_its_records():
    starts, ends = STARTS.copy(), ENDS.copy()
    index = stabbing.IntervalIndex(starts, ends, sequences=NAMES)
    starts[:] = 0
    ends[:] = 1
    del starts, ends
    queries, ids = index.stab(np.array([160, 160]), np.array(["chr1", "chr1"]))
    assert pairs((queries, ids)) == [(0, 0), (0, 1), (1, 0), (1, 1)]
    # Handed over from the index's vectors, not copied: numpy does not own them.
    for answer in (queries, ids):
        assert not answer.flags.owndata and answer.base is not None
        assert answer.flags.writeable and answer.flags.c_contiguous


def test_sequences_by_name_and_by_code():
    by_name = stabbing.IntervalIndex(STARTS, ENDS, sequences=NAMES)
    assert by_name.sequences == ("chr1", "chr2")
    # A name the index does not hold answers nothing.
    assert pairs(by_name.stab([160], ["chrX"])) == []
    # The index's code of a name is its position in `sequences`, asked
    # through codes=; -1 names none.
    assert by_name.sequence_codes(["chr2", "chrX", "chr1"]).tolist() == [1, -1, 0]
    assert pairs(by_name.stab([450, 160, 160], codes=[1, 0, -1])) == [(0, 2), (1, 0), (1, 1)]
    # Integers answer by their values; their codes are positions too.
    by_code = stabbing.IntervalIndex(STARTS, ENDS, sequences=np.array([12, 12, -4, 12]))
    assert by_code.sequences == (12, -4)
    assert pairs(by_code.stab([450, 160, 160], [-4, 12, 13])) == [(0, 2), (1, 0), (1, 1)]
    assert by_code.sequence_codes(np.array([-4, 13, 12], dtype=np.int8)).tolist() == [1, -1, 0]
    assert pairs(by_code.stab([450, 450], codes=[1, 0])) == [(0, 2)]
    single = stabbing.IntervalIndex(STARTS[:2], ENDS[:2])
    assert pairs(single.stab([160])) == [(0, 0), (0, 1)]
    assert single.sequences == ()
    empty = stabbing.IntervalIndex([], [])
    assert len(empty) == 0 and pairs(empty.stab([1, 2])) == []
    assert "4 records on 2 sequences, half-open" in repr(by_name)
    assert "2 records, half-open" in repr(single)


@pytest.mark.parametrize("form", ["U", "S", "object", "bytes objects", "Series"])
def test_many_names_in_any_order(form):
    """Thousands of distinct names, unsorted and repeated, as every form of
    names gives them, in records and in queries: each query answers the
    records of its own name (the name tables grow many times over)."""
    rng = np.random.default_rng(7)
    n = 20_000
    names = np.array([f"contig_{k}" for k in rng.integers(0, 5_000, n)])
    starts = rng.integers(0, 1_000, n)
    ends = starts + 1

    def given(array):
        if form == "U":
            return array
        if form == "S":
            return array.astype("S")
        if form == "object":
            return array.astype(object)
        if form == "bytes objects":
            return np.array([name.encode() for name in array], dtype=object)
        pandas = pytest.importorskip("pandas")
        return pandas.Series(array)

    index = stabbing.IntervalIndex(starts, ends, sequences=given(names))
    assert sorted(index.sequences) == sorted(set(names.tolist()))
    order = rng.permutation(n)
    queries, ids = index.stab(starts[order], given(names[order]))
    assert len(ids) >= n
    assert (names[ids] == names[order][queries]).all()
    assert (starts[ids] == starts[order][queries]).all()
    assert set(zip(queries.tolist(), ids.tolist())) >= set(
        zip(range(n), order.tolist()))
    codes = index.sequence_codes(given(names[order]))
    assert [index.sequences[c] for c in codes[:50]] == names[order][:50].tolist()


@pytest.mark.parametrize("given", [
    np.array(["chr2", None, "chr1", "chrX"], dtype=object),
    np.array(["chr2", float("nan"), "chr1", "chrX"], dtype=object),
    [b"chr2", None, b"chr1", b"\xff"],  # bytes that are no text name nothing
    np.array(["chr2", "\ud800", "chr1", "chrX"]),  # nor does a lone surrogate
], ids=["None", "NaN", "bytes", "surrogate"])
def test_a_query_without_a_usable_sequence_answers_nothing(given):
    index = stabbing.IntervalIndex(STARTS, ENDS, sequences=NAMES)
    points = [450, 160, 160, 160]
    assert pairs(index.stab(points, given)) == [(0, 2), (2, 0), (2, 1)]
    assert index.count_stab(points, given).tolist() == [1, 0, 2, 0]
    assert index.sequence_codes(given).tolist() == [1, -1, 0, -1]


def test_empty_batches():
    index = stabbing.IntervalIndex(STARTS, ENDS, sequences=NAMES)
    none = np.array([], dtype=np.int64)
    for answer in (index.stab(none, np.array([], dtype=str)),
                   index.overlap(none, none, []), index.stab([], [])):
        assert [a.dtype for a in answer] == [np.int64, np.int64]
        assert [a.shape for a in answer] == [(0,), (0,)]
    assert index.count_stab(none, codes=none).shape == (0,)
    assert index.any_overlap([], [], []).dtype == np.bool_


INDEX = stabbing.IntervalIndex(STARTS, ENDS, sequences=NAMES)
BY_CODE = stabbing.IntervalIndex(STARTS, ENDS, sequences=[12, 12, -4, 12])
ONE = stabbing.IntervalIndex(STARTS, ENDS)


@pytest.mark.parametrize("call, error, message", [
    # Building.
    (lambda: stabbing.IntervalIndex([1, 2], [3]), ValueError, "ends has 1 entries for 2"),
    (lambda: stabbing.IntervalIndex([1], [3], ids=[1, 2]), ValueError, "ids has 2"),
    (lambda: stabbing.IntervalIndex([1], [3], sequences=["a", "b"]), ValueError,
     "sequences has 2"),
    # Messages name Python's parameters: starts, not the library's begins.
    (lambda: stabbing.IntervalIndex([1, 9], [3, 8]), ValueError,
     "record 1 (start 9, end 8): its end lies before its start"),
    (lambda: stabbing.IntervalIndex([1, 9], [3, 8], sequences=["a", "b"], closed=True),
     ValueError, "record 1 (b, start 9, end 8)"),
    (lambda: stabbing.IntervalIndex([1, 9], [3, 8], sequences=[5, 6]), ValueError,
     "record 1 (6, start 9, end 8)"),
    (lambda: stabbing.IntervalIndex([1.0], [3.0]), TypeError, "starts must hold integers, not float64"),
    (lambda: stabbing.IntervalIndex(np.array([1.0, 2.0]), [3, 4]), TypeError,
     "its values are whole numbers: convert them with .astype(np.int64)"),
    (lambda: stabbing.IntervalIndex([1, 2], np.array([3.0, np.nan])), TypeError,
     "ends[1] is NaN: drop or fill the missing values"),
    (lambda: stabbing.IntervalIndex([1], np.array([True])), TypeError, "ends must hold integers, not bool"),
    (lambda: stabbing.IntervalIndex([1], [3], ids=["x"]), TypeError, "ids must hold integers"),
    (lambda: stabbing.IntervalIndex([1], [3], sequences=[1.5]), TypeError,
     "sequences must hold integers"),
    (lambda: stabbing.IntervalIndex([1], [3], sequences=np.array([7], dtype=object)), TypeError,
     "sequences[0] must be a str, not int"),
    # A record without a sequence, or with a name that is no text.
    (lambda: stabbing.IntervalIndex([1, 2], [3, 4], sequences=np.array(["a", None])), ValueError,
     "sequences[1] is missing: every record needs a sequence"),
    (lambda: stabbing.IntervalIndex([1, 2], [3, 4], sequences=np.array(["a", np.nan], dtype=object)),
     ValueError,
     "sequences[1] is missing"),
    (lambda: stabbing.IntervalIndex([1, 2], [3, 4], sequences=np.array([b"a", b"\xff"])),
     ValueError, "sequences[1] is not valid UTF-8"),
    (lambda: stabbing.IntervalIndex([1, 2], [3, 4], sequences=[b"a", b"\xc3("]), ValueError,
     "sequences[1] is not valid UTF-8"),
    (lambda: stabbing.IntervalIndex([1, 2], [3, 4], sequences=np.array(["a", "\ud800"])),
     ValueError, "sequences[1] is not valid UTF-8"),
    (lambda: stabbing.IntervalIndex(np.ones((2, 2), int), [1, 2]), ValueError,
     "starts must be one-dimensional, not of shape (2, 2)"),
    (lambda: stabbing.IntervalIndex(5, 6), ValueError, "must be one-dimensional"),
    (lambda: stabbing.IntervalIndex([1 << 63], [1 << 63]), ValueError, "starts[0] does not fit"),
    (lambda: stabbing.IntervalIndex([0], [1 << 63], ), ValueError, "ends[0] does not fit"),
    (lambda: stabbing.IntervalIndex([0], [(1 << 62) + 1]), ValueError,
     "record 0 (start 0, end 4611686018427387905): a coordinate lies outside -2^62 .. 2^62"),
    # Queries.
    (lambda: INDEX.stab([160]), ValueError, "the index holds 2 sequences"),
    (lambda: INDEX.count_overlap([1], [2]), ValueError, "the index holds 2 sequences"),
    (lambda: INDEX.any_stab([1, 2], ["chr1"]), ValueError, "sequences has 1 entries for 2 points"),
    (lambda: INDEX.any_stab([1, 2], codes=[0]), ValueError, "codes has 1 entries for 2 points"),
    (lambda: ONE.overlap([1, 2], [3]), ValueError, "ends has 1 entries for 2 starts"),
    (lambda: ONE.overlap([1, 5], [3, 4]), ValueError,
     "query 1 (start 5, end 4): its end lies before its start"),
    (lambda: ONE.count_overlap([5], [4]), ValueError, "its end lies before its start"),
    (lambda: ONE.any_overlap([5], [4]), ValueError, "its end lies before its start"),
    (lambda: ONE.stab([0, -(1 << 62) - 1]), ValueError,
     "query 1 (point -4611686018427387905): it lies outside -2^62 .. 2^62"),
    (lambda: ONE.stab(np.array([1 << 63], dtype=np.uint64)), ValueError,
     "points[0] does not fit in 64 signed bits"),
    (lambda: ONE.overlap(np.array([1, 1 << 63], dtype=np.uint64), [2, 3]), ValueError,
     "starts[1] does not fit in 64 signed bits"),
    (lambda: ONE.stab([1.5]), TypeError, "points must hold integers, not float64"),
    (lambda: ONE.stab(np.array([1.0, 2.0])), TypeError, "convert them with .astype(np.int64)"),
    (lambda: ONE.count_stab(np.array(["1"])), TypeError, "points must hold integers, not <U1"),
    (lambda: ONE.stab([1], threads=-1), ValueError,
     "threads must be 0 (one per usable processor) or more, not -1"),
    (lambda: ONE.stab([1], threads=1.5), TypeError, ""),
    (lambda: ONE.stab([object()]), TypeError, "points must hold integers, not object"),
    (lambda: ONE.stab(7), ValueError, "points must be one-dimensional, not of shape ()"),
    # A sequence is asked as it was given: names by names, integers by integers.
    (lambda: INDEX.stab([160], [0]), TypeError,
     "sequences holds integers, but the index was built from sequence names"),
    (lambda: INDEX.stab([160], [0]), TypeError, "codes= (index.sequence_codes(names)"),
    (lambda: INDEX.sequence_codes([0]), TypeError, "built from sequence names"),
    (lambda: BY_CODE.stab([160], ["12"]), TypeError,
     "sequences holds names, but the index was built from integer sequences"),
    (lambda: BY_CODE.count_overlap([1], [2], np.array([b"12"])), TypeError, "holds names"),
    (lambda: ONE.stab([160], ["chr1"]), TypeError,
     "the index was built without sequences: ask without sequences"),
    (lambda: ONE.stab([160], codes=[0]), TypeError, "built without sequences"),
    (lambda: INDEX.stab([160], ["chr1"], codes=[0]), TypeError, "give sequences or codes, not both"),
    (lambda: INDEX.stab([160, 160], codes=[0, 2]), ValueError,
     "codes[1] = 2: the index holds 2 sequences (codes 0 .. 1, -1 for none)"),
    (lambda: BY_CODE.stab([160], codes=[-2]), ValueError, "codes[0] = -2"),
    (lambda: INDEX.stab([160], codes=["chr1"]), TypeError, "codes must hold integers"),
])
def test_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
