"""Long batches: answered in chunks that join into the whole batch's answer,
faults named by their row in the whole batch, and Ctrl-C heard while a
batch runs."""

import json
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import stabbing
from brute_force import RandomSet

# More queries than several chunks hold.
BIG = 700_000


def answers_in_pieces(index, points, names, piece=5000):
    """The answers of a batch asked a small piece at a time (each piece
    below one chunk), joined as the module must join its chunks."""
    queries, ids, counts = [], [], []
    for low in range(0, len(points), piece):
        q, i = index.stab(points[low:low + piece], names[low:low + piece])
        queries.append(q + low)
        ids.append(i)
        counts.append(index.count_stab(points[low:low + piece], names[low:low + piece]))
    return np.concatenate(queries), np.concatenate(ids), np.concatenate(counts)


@pytest.mark.parametrize("threads", [1, 3, 0])
def test_chunks_join_into_the_whole_batch(threads):
    random = np.random.default_rng(11)
    data = RandomSet(random, False, n=5000, origin=0, span=200000, spanning=0.001)
    index = stabbing.IntervalIndex(data.starts, data.ends, sequences=data.sequences)
    points = data.points(random, BIG)
    names = data.query_sequences(random, BIG)
    queries, ids, counts = answers_in_pieces(index, points, names)
    # Exactly, order within a query included: chunks do not reorder.
    whole = index.stab(points, names, threads=threads)
    np.testing.assert_array_equal(whole[0], queries)
    np.testing.assert_array_equal(whole[1], ids)
    np.testing.assert_array_equal(index.count_stab(points, names, threads=threads), counts)
    np.testing.assert_array_equal(index.any_stab(points, names, threads=threads), counts > 0)


def test_a_fault_in_a_late_chunk_names_its_row_in_the_batch():
    index = stabbing.IntervalIndex([0], [10])
    starts = np.zeros(BIG, dtype=np.int64)
    ends = np.ones(BIG, dtype=np.int64)
    starts[BIG - 3] = 5
    for ask in (index.overlap, index.count_overlap, index.any_overlap):
        with pytest.raises(ValueError, match=f"query {BIG - 3} \\(start 5, end 1\\)"):
            ask(starts, ends, threads=2)


# A child that sends itself SIGINT while a batch of 2**32 queries runs (each
# the same point, read through a stride of zero: no memory, no hits), and
# says how long the KeyboardInterrupt took to arrive.
INTERRUPTED = textwrap.dedent("""
    import json, os, signal, sys, threading, time
    import numpy as np
    import stabbing

    method, threads = sys.argv[1], int(sys.argv[2])
    starts = np.arange(0, 10**6, 10)
    index = stabbing.IntervalIndex(starts, starts + 5)
    miss, next = (np.broadcast_to(np.int64(p), (2**32,)) for p in (7, 8))
    ask = {"stab": lambda: index.stab(miss, threads=threads),
           "overlap": lambda: index.overlap(miss, next, threads=threads)}[method]
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Timer(0.3, interrupt).start()
    started = time.monotonic()
    try:
        ask()
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "interrupted"
    caught = time.monotonic()
    queries, ids = index.stab(np.array([3, 7, 13]))
    print(json.dumps({"outcome": outcome, "delay": caught - sent[0],
                      "ran": caught - started,
                      "after": [queries.tolist(), ids.tolist()]}))
""")


@pytest.mark.parametrize("method, threads", [("stab", 1), ("overlap", 1), ("stab", 4)])
def test_ctrl_c_interrupts_a_long_batch(method, threads):
    """Regression: Ctrl-C during a batch was heard only when the batch ended
    (seconds later); the index must answer again afterwards."""
    child = subprocess.run([sys.executable, "-c", INTERRUPTED, method, str(threads)],
                           capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    report = json.loads(child.stdout)
    assert report["outcome"] == "interrupted"
    # The chunks take about 20 ms; the bound leaves room for a busy machine.
    assert report["delay"] < 0.5, report
    assert report["after"] == [[0, 2], [0, 1]]
