"""Saved, loaded, pickled and copied indexes answer as the index they came
from, sequence keys of every form included; damaged bytes and files are a
ValueError naming the reason."""

import copy
import multiprocessing
import pickle

import numpy as np
import pytest

import stabbing
from test_index import FORMS, index_and_queries


def ways_back(index, tmp_path):
    """The index through each way out and back in, by name."""
    path = tmp_path / "index.sidx"
    index.save(path)
    raw = index.to_bytes()
    return {
        "load": stabbing.IntervalIndex.load(path),
        "load(str)": stabbing.IntervalIndex.load(str(path)),
        "pickle": pickle.loads(pickle.dumps(index)),
        "deepcopy": copy.deepcopy(index),
        "from_bytes": stabbing.IntervalIndex.from_bytes(raw),
        "from_bytes(bytearray)": stabbing.IntervalIndex.from_bytes(bytearray(raw)),
        "from_bytes(memoryview)": stabbing.IntervalIndex.from_bytes(memoryview(raw)),
    }


@pytest.mark.parametrize("closed", [False, True], ids=["half-open", "closed"])
@pytest.mark.parametrize("form", FORMS)
def test_every_way_back_answers_the_same(closed, form, tmp_path):
    random = np.random.default_rng(100 + 10 * closed + FORMS.index(form))
    for _ in range(8):
        data, index, _ids, query_sequences = index_and_queries(random, closed, form)
        given, _names = query_sequences(200)
        points = data.points(random, 200)
        qstarts, qends = data.intervals(random, 200)
        expected_pairs = index.stab(points, **given)
        expected_counts = index.count_overlap(qstarts, qends, **given)
        for way, back in ways_back(index, tmp_path).items():
            assert len(back) == len(index), way
            assert back.closed == index.closed, way
            assert back.sequences == index.sequences, way
            assert repr(back) == repr(index), way
            for got, want in zip(back.stab(points, **given), expected_pairs):
                np.testing.assert_array_equal(got, want, err_msg=way)
            np.testing.assert_array_equal(
                back.count_overlap(qstarts, qends, **given), expected_counts, err_msg=way)


def count_in_child(index, points, sequences):
    return index.count_stab(points, sequences)


def test_an_index_goes_to_other_processes():
    starts = np.arange(0, 10000, 10)
    index = stabbing.IntervalIndex(starts, starts + 25,
                                   sequences=np.where(starts % 20 == 0, "chr1", "chr2"))
    points = np.arange(0, 10000, 7)
    sequences = np.where(points % 2 == 0, "chr1", "chr2")
    expected = index.count_stab(points, sequences)
    # spawn: the child gets the index only through pickling.
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        answers = pool.starmap(count_in_child, [(index, points, sequences)] * 2)
    for answer in answers:
        np.testing.assert_array_equal(answer, expected)


def saved_bytes():
    return stabbing.IntervalIndex(np.array([1, 5, 9]), np.array([4, 8, 20]),
                                  sequences=np.array(["a", "b", "a"])).to_bytes()


@pytest.mark.parametrize("damage, message", [
    (lambda b: b"", "the file is empty"),
    (lambda b: b"chr1\t1\t5\n", "not a saved interval index"),
    (lambda b: b[:-1], "cut or extended"),
    (lambda b: b[:100], "cut or extended"),
    (lambda b: b[:200] + bytes([b[200] ^ 1]) + b[201:], "damaged"),
    (lambda b: b[:-10] + bytes([b[-10] ^ 4]) + b[-9:], "damaged"),
], ids=["empty", "text", "one byte short", "cut in the header", "a flipped "
        "byte in the header", "a flipped byte in a section"])
def test_damaged_bytes_are_a_value_error(damage, message):
    with pytest.raises(ValueError, match=message):
        stabbing.IntervalIndex.from_bytes(damage(saved_bytes()))


def test_files_that_cannot_be_read_or_written(tmp_path):
    with pytest.raises(ValueError, match="absent.sidx: cannot open it"):
        stabbing.IntervalIndex.load(tmp_path / "absent.sidx")
    damaged = tmp_path / "damaged.sidx"
    damaged.write_bytes(saved_bytes()[:-3])
    with pytest.raises(ValueError, match="damaged.sidx: cut or extended"):
        stabbing.IntervalIndex.load(damaged)
    index = stabbing.IntervalIndex.from_bytes(saved_bytes())
    with pytest.raises(OSError, match="cannot write it"):
        index.save(tmp_path / "no folder" / "index.sidx")
    with pytest.raises(TypeError):
        stabbing.IntervalIndex.from_bytes(np.zeros(8, dtype=np.int64))
