"""An IntervalIndex through pickle, copy.deepcopy and worker processes
(spawned and forked): the copy answers as the original, and the frames
functions take it as an index built once."""

import copy
import multiprocessing
import pickle

import numpy as np
import pytest

import stabbing
from frame_cases import random_pair, rows_of


def frames():
    return random_pair(np.random.default_rng(9), allow_empty=False)


def answers(index, df1, df2):
    """What the frames functions give with the index, as comparable rows."""
    return [rows_of(f(df1, df2, index=index))
            for f in (stabbing.overlap, stabbing.count_overlaps, stabbing.closest)]


def answers_in_child(index):
    df1, df2 = frames()
    return answers(index, df1, df2)


@pytest.mark.parametrize("duplicate", [lambda i: pickle.loads(pickle.dumps(i)),
                                       lambda i: pickle.loads(pickle.dumps(i, protocol=5)),
                                       copy.deepcopy, copy.copy],
                         ids=["pickle", "pickle 5", "deepcopy", "copy"])
def test_a_copy_answers_as_the_original(duplicate):
    df1, df2 = frames()
    index = stabbing.IntervalIndex.from_frame(df2)
    copied = duplicate(index)
    assert (len(copied), copied.sequences, copied.closed) == (len(index), index.sequences,
                                                              index.closed)
    assert answers(copied, df1, df2) == answers(index, df1, df2)


@pytest.mark.parametrize("method", ["spawn", "fork"])
def test_worker_processes_take_the_index(method):
    df1, df2 = frames()
    index = stabbing.IntervalIndex.from_frame(df2)
    with multiprocessing.get_context(method).Pool(2) as pool:
        found = pool.map(answers_in_child, [index, index], chunksize=1)
    assert found == [answers(index, df1, df2)] * 2
