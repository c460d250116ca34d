"""stabbing: which intervals contain a point or overlap an interval, in batches
of numpy arrays.

    >>> import numpy as np, stabbing
    >>> index = stabbing.IntervalIndex(np.array([100, 150]), np.array([200, 300]),
    ...                                sequences=np.array(["chr1", "chr1"]))
    >>> queries, ids = index.stab(np.array([160, 250]),
    ...                           sequences=np.array(["chr1", "chr1"]))
    >>> list(zip(queries.tolist(), ids.tolist()))  # doctest: +SKIP
    [(0, 0), (0, 1), (1, 1)]

IntervalIndex builds the index from arrays (any integer dtype, numpy or
pandas; half-open by default, closed with closed=True), from a BED, GFF or
GTF file (IntervalIndex.from_file), or from what read_intervals gives
(IntervalIndex.from_intervals, which keeps the file's convention):

    records = stabbing.read_intervals("genes.gff3")      # closed, 1-based
    index = stabbing.IntervalIndex.from_intervals(records)

Its queries take arrays and answer with arrays: stab and overlap give the
pairs (query_index, id) grouped by query, count_stab and count_overlap a
count per query, any_stab and any_overlap a bool per query. Sequences are
asked as they were given: names (str, or a pandas Categorical) or integers;
sequence_codes gives the index's own codes, which the queries take as
codes=. threads=0 spreads a batch over one thread per usable processor.

For pandas data frames, the functions of stabbing.frames, here too, take and
give frames as bioframe's do (overlap, count_overlaps, coverage, closest,
subtract, merge), and IntervalIndex.from_frame(df) indexes a frame's
intervals; stabbing.dask applies them to a Dask data frame, partition by
partition (imported on its own: `import stabbing.dask`).
"""

import os
from typing import NamedTuple, Optional, Union

import numpy as np

from ._core import IntervalIndex, __version__
from ._core import _read_intervals
from ._frame_columns import index_from_frame
from .frames import closest, count_overlaps, coverage, merge, overlap, subtract

IntervalIndex.from_frame = staticmethod(index_from_frame)

__all__ = ["IntervalIndex", "Intervals", "read_intervals", "overlap", "count_overlaps",
           "coverage", "closest", "subtract", "merge"]


class Intervals(NamedTuple):
    """The records of an interval file, one entry per record, in file order:
    starts and ends (int64), sequences (names, a numpy str array), and
    whether they are closed (GFF, GTF, tsv: 1-based [start, end]) or
    half-open (BED: 0-based [start, end), as written)."""

    starts: np.ndarray
    ends: np.ndarray
    sequences: np.ndarray
    closed: bool


def read_intervals(path: Union[str, bytes, "os.PathLike[str]"],
                   format: Optional[str] = None) -> Intervals:
    """The records IntervalIndex.from_file(path, format) indexes, as arrays:
    an Intervals tuple. Record k here is the record with id k there, so

        r = stabbing.read_intervals(path)
        stabbing.IntervalIndex.from_intervals(r)

    builds the same index as from_file(path). Built by hand, the index needs
    the records' convention: IntervalIndex(r.starts, r.ends,
    sequences=r.sequences, closed=r.closed); without closed=, a GFF, GTF or
    tsv file's records would lose their last position."""
    starts, ends, codes, names, closed = _read_intervals(path, format)
    if names:
        sequences = np.asarray(names, dtype=str)[codes]
    else:
        sequences = np.empty(0, dtype=str)
    return Intervals(starts, ends, sequences, closed)
