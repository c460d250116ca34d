"""The answers the index must give, found by comparing every query with every
record in numpy, and random record sets of the shapes that matter."""

import numpy as np

ORIGINS = [0, -1000, 5 << 32, (1 << 62) - 5000, -(1 << 62) + 64]


def contains(closed, starts, ends, points):
    """[query, record] -> whether record contains points[query]."""
    p = points[:, None]
    if closed:
        return (starts[None, :] <= p) & (p <= ends[None, :])
    return (starts[None, :] <= p) & (p < ends[None, :])


def overlaps(closed, starts, ends, qstarts, qends):
    """[query, record] -> whether the record overlaps query interval."""
    b, e = qstarts[:, None], qends[:, None]
    if closed:
        return (starts[None, :] <= e) & (b <= ends[None, :])
    return ((b < e) & (starts < ends)[None, :] & (starts[None, :] < e)
            & (b < ends[None, :]))


def same_sequence(record_sequences, query_sequences, n_records, n_queries):
    if record_sequences is None:
        return np.ones((n_queries, n_records), dtype=bool)
    return np.asarray(query_sequences)[:, None] == np.asarray(record_sequences)[None, :]


def ordered(queries, ids):
    """Pairs (query, id) as one 2 x k int64 array, sorted by query, then id."""
    queries, ids = np.asarray(queries, dtype=np.int64), np.asarray(ids, dtype=np.int64)
    order = np.lexsort((ids, queries))
    return np.stack([queries[order], ids[order]])


def pairs_of(mask, ids):
    """The (query, id) pairs of a [query, record] mask, ordered."""
    queries, records = np.nonzero(mask)
    return ordered(queries, np.asarray(ids)[records])


def sorted_pairs(answer):
    """An answer (query_index, id) of the module, checked for its types and
    its grouping by query, ordered as pairs_of orders."""
    queries, ids = answer
    assert queries.dtype == np.int64 and ids.dtype == np.int64
    assert queries.shape == ids.shape and queries.ndim == 1
    assert np.all(np.diff(queries) >= 0), "pairs are not grouped in query order"
    return ordered(queries, ids)


def assert_same_pairs(answer, expected):
    np.testing.assert_array_equal(sorted_pairs(answer), expected)


class RandomSet:
    """Records of every shape the index must get right on a few sequences
    near an origin: equal records, nested ones, one-position and empty
    records, records spanning the whole set, and short and long ones; and
    the points and intervals worth asking: every endpoint, its neighbours and
    random positions."""

    def __init__(self, random, closed, n=None, origin=None, sequence_count=None,
                 span=None, spanning=0.05):
        self.closed = closed
        self.origin = ORIGINS[random.integers(len(ORIGINS))] if origin is None else origin
        span = int(random.integers(1, 3000)) if span is None else span
        n = int(random.integers(1, 200)) if n is None else n
        count = int(random.integers(1, 4)) if sequence_count is None else sequence_count
        self.names = np.array([f"chr{k + 1}" for k in range(count)])
        codes = random.integers(0, count, size=n)
        starts = random.integers(0, span, size=n)
        lengths = random.choice([0, 1, 2, 5, 50, 500], size=n,
                                p=[0.1, 0.15, 0.15, 0.2, 0.3, 0.1])
        ends = starts + lengths
        over = random.random(n) < spanning  # records over the whole set
        starts[over], ends[over] = 0, span
        if closed:  # a closed record [s, s] holds one position; none is empty
            ends = np.maximum(starts, ends - 1)
        # Equal and nested copies of earlier records.
        for k in range(1, n):
            draw = random.random()
            if draw < 0.1:
                starts[k], ends[k], codes[k] = starts[k - 1], ends[k - 1], codes[k - 1]
            elif draw < 0.2 and ends[k - 1] - starts[k - 1] >= 2:
                starts[k], ends[k], codes[k] = starts[k - 1] + 1, ends[k - 1] - 1, codes[k - 1]
        self.starts = starts.astype(np.int64) + self.origin
        self.ends = ends.astype(np.int64) + self.origin
        self.codes = codes
        self.sequences = self.names[codes]
        self.low, self.high = self.origin - 2, self.origin + span + 2

    def points(self, random, count):
        """count points: endpoints, their neighbours, random positions."""
        edges = np.concatenate([self.starts, self.ends])
        candidates = np.concatenate([edges - 1, edges, edges + 1,
                                     random.integers(self.low, self.high + 1, size=count)])
        return random.choice(candidates, size=count)

    def query_sequences(self, random, count):
        """Names, among them sometimes one no record lies on."""
        pool = np.concatenate([self.names, ["chrUn"]])
        return pool[random.integers(0, len(pool), size=count)]

    def intervals(self, random, count):
        a, b = self.points(random, count), self.points(random, count)
        low, high = np.minimum(a, b), np.maximum(a, b)
        # Some empty half-open queries and one-position closed ones.
        same = random.random(count) < 0.1
        high[same] = low[same]
        return low, high

    def expected_stab(self, points, query_sequences, ids):
        mask = contains(self.closed, self.starts, self.ends, points)
        mask &= same_sequence(self.sequences, query_sequences, len(self.starts), len(points))
        return mask, ids

    def expected_overlap(self, qstarts, qends, query_sequences, ids):
        mask = overlaps(self.closed, self.starts, self.ends, qstarts, qends)
        mask &= same_sequence(self.sequences, query_sequences, len(self.starts), len(qstarts))
        return mask, ids
