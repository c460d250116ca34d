"""nearest and nearest_to_interval against a numpy brute force: the records
of the `distances` smallest gaps on each side, all that tie, in both
conventions; and what they refuse."""

import numpy as np
import pytest

import stabbing
from brute_force import RandomSet


def expected(data, qstarts, qends, names, side, distances):
    """{(query, id): gap} of the records on side of each query [b, e] in the
    closed form (last position e), out to `distances` distinct gaps."""
    found = {}
    ends = data.ends if data.closed else data.ends - 1  # each record's last position
    holds = data.starts <= ends
    for k, (b, e, name) in enumerate(zip(qstarts, qends, names)):
        on = holds & (data.sequences == name)
        if side == "before":
            at = on & (ends < b)
            gaps = b - ends - 1
        else:
            at = on & (data.starts > e)
            gaps = data.starts - e - 1
        kept = np.unique(gaps[at])[:distances]
        for record in np.flatnonzero(at & np.isin(gaps, kept)):
            found[(k, int(record))] = int(gaps[record])
    return found


@pytest.mark.parametrize("closed", [False, True], ids=["half-open", "closed"])
@pytest.mark.parametrize("side", ["before", "after"])
def test_nearest_as_brute_force(closed, side):
    random = np.random.default_rng(int(closed) * 2 + (side == "after"))
    for _ in range(60):
        data = RandomSet(random, closed)
        index = stabbing.IntervalIndex(data.starts, data.ends, sequences=data.sequences,
                                       closed=closed)
        distances = int(random.integers(1, 4))
        points = data.points(random, 40)
        names = data.query_sequences(random, 40)
        queries, ids, gaps = index.nearest(points, names, side=side, distances=distances,
                                           threads=int(random.integers(0, 3)))
        assert np.all(np.diff(queries) >= 0)
        assert dict(zip(zip(queries.tolist(), ids.tolist()), gaps.tolist())) == expected(
            data, points, points, names, side, distances)
        starts, ends = data.intervals(random, 40)
        nonempty = ends > starts if not closed else np.ones(len(starts), bool)
        starts, ends, names = starts[nonempty], ends[nonempty], names[nonempty]
        queries, ids, gaps = index.nearest_to_interval(starts, ends, names, side=side,
                                                       distances=distances)
        assert dict(zip(zip(queries.tolist(), ids.tolist()), gaps.tolist())) == expected(
            data, starts, ends if closed else ends - 1, names, side, distances)


def test_nearest_refusals():
    index = stabbing.IntervalIndex([0, 10], [5, 20])
    with pytest.raises(ValueError, match="side must be"):
        index.nearest([7], side="left")
    with pytest.raises(ValueError, match="distances must be 1 or more"):
        index.nearest([7], distances=0)
    queries, ids, gaps = index.nearest([7], side="before")
    assert (queries.tolist(), ids.tolist(), gaps.tolist()) == ([0], [0], [2])
