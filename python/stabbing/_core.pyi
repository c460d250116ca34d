"""Type stubs of stabbing._core, the compiled part of the package."""

import os
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

#: Integers: a numpy array of any integer dtype (read in place), or a
#: sequence numpy turns into one.
IntegerArray = Union[npt.NDArray[np.integer], Sequence[int]]
#: One sequence per record or query: names (str, UTF-8 bytes; a pandas
#: Categorical or column of them) or integers (numpy, pandas' nullable Int64),
#: as the index was built from.
SequenceArray = Union[npt.NDArray[np.str_], npt.NDArray[np.bytes_],
                      npt.NDArray[np.object_], npt.NDArray[np.integer],
                      Sequence[str], Sequence[int], Any]
PathLike = Union[str, bytes, os.PathLike]
Pairs = Tuple[npt.NDArray[np.int64], npt.NDArray[np.int64]]
#: (query_index, id, gap) of a nearest query.
Triples = Tuple[npt.NDArray[np.int64], npt.NDArray[np.int64], npt.NDArray[np.int64]]

class IntervalIndex:
    """An index over intervals: which of them contain a point or overlap an
    interval. Half-open [start, end) by default, closed with closed=True."""

    def __init__(self, starts: IntegerArray, ends: Optional[IntegerArray] = None,
                 ids: Optional[IntegerArray] = None,
                 sequences: Optional[SequenceArray] = None,
                 closed: bool = False) -> None: ...
    @staticmethod
    def from_file(path: PathLike, format: Optional[str] = None) -> "IntervalIndex": ...
    @staticmethod
    def from_intervals(records: Any, ids: Optional[IntegerArray] = None) -> "IntervalIndex": ...
    @staticmethod
    def from_frame(df: Any, cols: Optional[Sequence[str]] = None,
                   closed: bool = False) -> "IntervalIndex": ...
    def save(self, path: PathLike) -> None: ...
    @staticmethod
    def load(path: PathLike) -> "IntervalIndex": ...
    def to_bytes(self) -> bytes: ...
    @staticmethod
    def from_bytes(b: Any) -> "IntervalIndex": ...
    def __len__(self) -> int: ...
    @property
    def closed(self) -> bool: ...
    @property
    def sequences(self) -> Tuple[Union[str, int], ...]: ...
    @property
    def nbytes(self) -> int: ...
    def sequence_codes(self, sequences: SequenceArray) -> npt.NDArray[np.int64]: ...
    def stab(self, points: IntegerArray, sequences: Optional[SequenceArray] = None,
             threads: int = 1, *, codes: Optional[IntegerArray] = None) -> Pairs: ...
    def overlap(self, starts: IntegerArray, ends: IntegerArray,
                sequences: Optional[SequenceArray] = None, threads: int = 1, *,
                codes: Optional[IntegerArray] = None) -> Pairs: ...
    def count_stab(self, points: IntegerArray, sequences: Optional[SequenceArray] = None,
                   threads: int = 1, *,
                   codes: Optional[IntegerArray] = None) -> npt.NDArray[np.int64]: ...
    def count_overlap(self, starts: IntegerArray, ends: IntegerArray,
                      sequences: Optional[SequenceArray] = None, threads: int = 1, *,
                      codes: Optional[IntegerArray] = None) -> npt.NDArray[np.int64]: ...
    def any_stab(self, points: IntegerArray, sequences: Optional[SequenceArray] = None,
                 threads: int = 1, *,
                 codes: Optional[IntegerArray] = None) -> npt.NDArray[np.bool_]: ...
    def nearest(self, points: IntegerArray, sequences: Optional[SequenceArray] = None,
                threads: int = 1, *, side: str = "after", distances: int = 1,
                codes: Optional[IntegerArray] = None) -> Triples: ...
    def nearest_to_interval(self, starts: IntegerArray, ends: IntegerArray,
                            sequences: Optional[SequenceArray] = None, threads: int = 1, *,
                            side: str = "after", distances: int = 1,
                            codes: Optional[IntegerArray] = None) -> Triples: ...
    def any_overlap(self, starts: IntegerArray, ends: IntegerArray,
                    sequences: Optional[SequenceArray] = None, threads: int = 1, *,
                    codes: Optional[IntegerArray] = None) -> npt.NDArray[np.bool_]: ...

def _read_intervals(path: PathLike, format: Optional[str] = None) -> Tuple[
        npt.NDArray[np.int64], npt.NDArray[np.int64], npt.NDArray[np.int32],
        Sequence[str], bool]: ...
