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
    # The code of a name is its position in `sequences`.
    assert pairs(by_name.stab([450, 160], [1, 0])) == [(0, 2), (1, 0), (1, 1)]
    # A name the index does not hold answers nothing.
    assert pairs(by_name.stab([160], ["chrX"])) == []
    by_code = stabbing.IntervalIndex(STARTS, ENDS, sequences=np.array([12, 12, -4, 12]))
    assert sorted(by_code.sequences) == ["-4", "12"]
    assert pairs(by_code.stab([450, 160, 160], [-4, 12, 13])) == [(0, 2), (1, 0), (1, 1)]
    assert pairs(by_code.stab([450], ["-4"])) == [(0, 2)]
    single = stabbing.IntervalIndex(STARTS[:2], ENDS[:2])
    assert pairs(single.stab([160])) == [(0, 0), (0, 1)]
    empty = stabbing.IntervalIndex([], [])
    assert len(empty) == 0 and pairs(empty.stab([1, 2])) == []
    assert "4 records on 2 sequences, half-open" in repr(by_name)


def test_empty_batches():
    index = stabbing.IntervalIndex(STARTS, ENDS, sequences=NAMES)
    none = np.array([], dtype=np.int64)
    for answer in (index.stab(none, np.array([], dtype=str)),
                   index.overlap(none, none, []), index.stab([], [])):
        assert [a.dtype for a in answer] == [np.int64, np.int64]
        assert [a.shape for a in answer] == [(0,), (0,)]
    assert index.count_stab(none, none).shape == (0,)
    assert index.any_overlap([], [], []).dtype == np.bool_


INDEX = stabbing.IntervalIndex(STARTS, ENDS, sequences=NAMES)
ONE = stabbing.IntervalIndex(STARTS, ENDS)


@pytest.mark.parametrize("call, error, message", [
    # Building.
    (lambda: stabbing.IntervalIndex([1, 2], [3]), ValueError, "ends has 1 entries for 2"),
    (lambda: stabbing.IntervalIndex([1], [3], ids=[1, 2]), ValueError, "ids has 2"),
    (lambda: stabbing.IntervalIndex([1], [3], sequences=["a", "b"]), ValueError,
     "sequences has 2"),
    (lambda: stabbing.IntervalIndex([1, 9], [3, 8]), ValueError,
     "record 1 (0, begin 9, end 8): its end lies before its begin"),
    (lambda: stabbing.IntervalIndex([1, 9], [3, 8], sequences=["a", "b"], closed=True),
     ValueError, "record 1 (b, begin 9, end 8)"),
    (lambda: stabbing.IntervalIndex([1.0], [3.0]), TypeError, "starts must hold integers, not float64"),
    (lambda: stabbing.IntervalIndex([1], np.array([True])), TypeError, "ends must hold integers, not bool"),
    (lambda: stabbing.IntervalIndex([1], [3], ids=["x"]), TypeError, "ids must hold integers"),
    (lambda: stabbing.IntervalIndex([1], [3], sequences=[1.5]), TypeError,
     "sequences must hold integers"),
    (lambda: stabbing.IntervalIndex([1], [3], sequences=np.array([None])), TypeError,
     "sequences[0] must be a str, not NoneType"),
    (lambda: stabbing.IntervalIndex(np.ones((2, 2), int), [1, 2]), ValueError,
     "starts must be one-dimensional, not of shape (2, 2)"),
    (lambda: stabbing.IntervalIndex(5, 6), ValueError, "must be one-dimensional"),
    (lambda: stabbing.IntervalIndex([0], [1 << 63], ), ValueError, "ends[0] does not fit"),
    (lambda: stabbing.IntervalIndex([0], [(1 << 62) + 1]), ValueError, "outside -2^62 .. 2^62"),
    # Queries.
    (lambda: INDEX.stab([160]), ValueError, "the index holds 2 sequences"),
    (lambda: INDEX.count_overlap([1], [2]), ValueError, "the index holds 2 sequences"),
    (lambda: INDEX.any_stab([1, 2], ["chr1"]), ValueError, "sequences has 1 entries for 2 points"),
    (lambda: ONE.overlap([1, 2], [3]), ValueError, "ends has 1 entries for 2 starts"),
    (lambda: ONE.overlap([1, 5], [3, 4]), ValueError,
     "query 1 (begin 5, end 4): its end lies before its begin"),
    (lambda: ONE.count_overlap([5], [4]), ValueError, "its end lies before its begin"),
    (lambda: ONE.any_overlap([5], [4]), ValueError, "its end lies before its begin"),
    (lambda: ONE.stab([1.5]), TypeError, "points must hold integers, not float64"),
    (lambda: ONE.count_stab(np.array(["1"])), TypeError, "points must hold integers, not <U1"),
    (lambda: ONE.stab([1], threads=-1), ValueError, "threads must be 0"),
    (lambda: ONE.stab([1], threads=1.5), TypeError, ""),
    (lambda: ONE.stab([object()]), TypeError, "points must hold integers, not object"),
    (lambda: ONE.stab(7), ValueError, "points must be one-dimensional, not of shape ()"),
])
def test_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
