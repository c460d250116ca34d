"""Every path of the module once or twice, for valgrind (tools/run-tests):
building from each kind of array and from a file, each query over threads,
answers dropped and kept, and the errors that unwind through the binding.
Not a test of the answers; the pytest files are."""

import os
import sys

import numpy as np

import stabbing

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "files",
                      "sample.bed")

random = np.random.default_rng(1)
starts = random.integers(0, 10000, 2000)
ends = starts + random.integers(0, 100, 2000)
names = np.array(["chr1", "chr2"])[random.integers(0, 2, 2000)]
indexes = [
    stabbing.IntervalIndex(starts, ends, sequences=names),
    stabbing.IntervalIndex(starts.astype(np.uint32), ends.astype(">i4"),
                           ids=np.arange(2000)[::-1], sequences=names.astype(object),
                           closed=True),
    stabbing.IntervalIndex(starts[::2], ends[::2], sequences=(names[::2] == "chr1") * 9),
    stabbing.IntervalIndex.from_file(SAMPLE),
]
kept = []
for index in indexes:
    points = random.integers(0, 10000, 40000)
    query_names = names[random.integers(0, 2, 40000)].astype(object)
    query_names[::97] = None
    codes = random.integers(-1, len(index.sequences), 40000)
    if isinstance(index.sequences[0], str):
        forms = [{"sequences": query_names.astype(str)}, {"sequences": query_names},
                 {"codes": codes}]
        kept.append(index.sequence_codes(query_names))
    else:
        forms = [{"sequences": random.integers(0, 10, 40000)}, {"codes": codes}]
    for threads in (1, 3):
        for given in forms:
            kept.append(index.stab(points, threads=threads, **given))
            index.overlap(points, points + 50, threads=threads, **given)
            kept.append(index.count_stab(points, threads=threads, **given))
            index.count_overlap(points, points + 50, threads=threads, **given)
            index.any_stab(points, threads=threads, **given)
            kept.append(index.any_overlap(points, points + 50, threads=threads, **given))
    kept.append(index.stab([], []))
    repr(index), len(index), index.sequences, index.nbytes

for fault in (lambda: indexes[0].stab([1]), lambda: stabbing.IntervalIndex([3], [1]),
              lambda: indexes[0].overlap([5, 1], [4, 2], ["chr1"] * 2, threads=2),
              lambda: stabbing.IntervalIndex([1], [2], sequences=[None]),
              lambda: stabbing.IntervalIndex([1], [2], sequences=[b"\xff"]),
              lambda: indexes[0].stab([1], [0]),
              lambda: indexes[0].stab(np.zeros(40000, int), codes=np.full(40000, 7)),
              lambda: indexes[0].overlap(np.full(40000, 5), np.full(40000, 4),
                                         codes=np.zeros(40000, int), threads=3),
              lambda: stabbing.IntervalIndex.from_file("missing.bed")):
    try:
        fault()
        sys.exit("an error was not raised")
    except (ValueError, TypeError, OSError):
        pass
records = stabbing.read_intervals(SAMPLE)
kept.append(stabbing.IntervalIndex.from_intervals(records).count_stab(records.starts,
                                                                       records.sequences))
print(sum(len(k[0]) if isinstance(k, tuple) else len(k) for k in kept), len(records.starts))
