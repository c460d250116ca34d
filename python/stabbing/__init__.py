"""stabbing: which intervals contain a point or overlap an interval, in batches
of numpy arrays.

    >>> import numpy as np, stabbing
    >>> index = stabbing.IntervalIndex(np.array([100, 150]), np.array([200, 300]),
    ...                                sequences=np.array(["chr1", "chr1"]))
    >>> queries, ids = index.stab(np.array([160, 250]),
    ...                           sequences=np.array(["chr1", "chr1"]))
    >>> list(zip(queries.tolist(), ids.tolist()))  # doctest: +SKIP
    [(0, 0), (0, 1), (1, 1)]

IntervalIndex builds the index from arrays (any integer dtype, half-open by
default, closed with closed=True) or from a BED, GFF or GTF file
(IntervalIndex.from_file); its queries take arrays and answer with arrays:
stab and overlap give the pairs (query_index, id) grouped by query,
count_stab and count_overlap a count per query, any_stab and any_overlap a
bool per query. read_intervals gives a file's records as arrays.
"""

import os
from typing import NamedTuple, Optional, Union

import numpy as np

from ._core import IntervalIndex, __version__
from ._core import _read_intervals

__all__ = ["IntervalIndex", "Intervals", "read_intervals"]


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
        stabbing.IntervalIndex(r.starts, r.ends, sequences=r.sequences,
                               closed=r.closed)

    builds the same index as from_file(path)."""
    starts, ends, codes, names, closed = _read_intervals(path, format)
    if names:
        sequences = np.asarray(names, dtype=str)[codes]
    else:
        sequences = np.empty(0, dtype=str)
    return Intervals(starts, ends, sequences, closed)
