"""pandas columns as they come: Series of integers and of names,
Categoricals read through their categories and codes, nullable Int64
columns, and the missing entries each of them may hold."""

import numpy as np
import pandas as pd
import pytest

import stabbing


def pairs(answer):
    return sorted(zip(*(a.tolist() for a in answer)))


def test_the_callers_categorical_codes_are_not_the_index_codes():
    """Regression: integer query sequences were read as the index's own
    codes, so a Categorical's .cat.codes silently picked another sequence's
    records (chr1's for a query on chr2)."""
    records = pd.DataFrame({"chrom": pd.Categorical(["chr1", "chr2"]),
                            "start": [100, 100], "end": [200, 200]})
    queries = pd.DataFrame({"chrom": pd.Categorical(["chr2"]), "pos": [150]})
    index = stabbing.IntervalIndex(records.start, records.end, sequences=records.chrom)
    assert pairs(index.stab(queries.pos, queries.chrom)) == [(0, 1)]
    with pytest.raises(TypeError, match="not its .cat.codes"):
        index.stab(queries.pos, queries.chrom.cat.codes)
    codes = index.sequence_codes(queries.chrom)
    assert codes.tolist() == [1]
    assert pairs(index.stab(queries.pos, codes=codes)) == [(0, 1)]


RECORDS = pd.DataFrame({
    "chrom": ["chr2", "chr1", "chr2", "chr1"],
    "start": [100, 150, 400, 5],
    "end": [200, 300, 500, 9],
})
POINTS = pd.DataFrame({"chrom": ["chr2", "chr1", "chr1", "chr3", "chr2"],
                       "pos": [150, 160, 5, 5, 450]})
EXPECTED = [(0, 0), (1, 1), (2, 3), (4, 2)]


@pytest.mark.parametrize("record_chrom, query_chrom", [
    (lambda c: c, lambda c: c),  # object Series of str
    (lambda c: c.astype("string"), lambda c: c.astype("string")),
    (lambda c: c.astype("category"), lambda c: c.astype("category")),
    # Categories in another order, and ones no row uses.
    (lambda c: pd.Categorical(c, categories=["chrX", "chr2", "chr1"]),
     lambda c: pd.Categorical(c, categories=["chr3", "chr1", "chr2", "chrY"])),
    (lambda c: pd.CategoricalIndex(c), lambda c: pd.CategoricalIndex(c)),
    (lambda c: c.to_numpy(dtype=str), lambda c: c.astype("category")),
], ids=["objects", "string", "category", "other categories", "index", "numpy and category"])
def test_columns_of_names(record_chrom, query_chrom):
    index = stabbing.IntervalIndex(RECORDS.start, RECORDS.end,
                                   sequences=record_chrom(RECORDS.chrom))
    assert index.sequences == ("chr2", "chr1")
    given = query_chrom(POINTS.chrom)
    assert pairs(index.stab(POINTS.pos, given)) == EXPECTED
    assert index.sequence_codes(given).tolist() == [0, 1, 1, -1, 0]


def test_columns_of_integers():
    """Integer sequences, nullable Int64 ones and Categoricals of integers
    all mean the integers themselves."""
    numbers = RECORDS.chrom.str[3:].astype(int) * 10
    asked = POINTS.chrom.str[3:].astype(int) * 10
    for record_chrom in (numbers, numbers.astype("Int64"), numbers.astype("category")):
        index = stabbing.IntervalIndex(RECORDS.start.astype("Int64"),
                                       RECORDS.end.astype("UInt32"), sequences=record_chrom)
        assert index.sequences == (20, 10)
        for query_chrom in (asked, asked.astype("Int64"), asked.astype("category")):
            assert pairs(index.stab(POINTS.pos.astype("Int64"), query_chrom)) == EXPECTED
            assert index.sequence_codes(query_chrom).tolist() == [0, 1, 1, -1, 0]


@pytest.mark.parametrize("missing", [
    pd.Categorical(["chr2", None, "chr1"]),
    pd.Series(["chr2", None, "chr1"], dtype="string"),
    pd.Series(["chr2", np.nan, "chr1"]),
], ids=["categorical", "string", "objects"])
def test_missing_names(missing):
    """A query without a sequence answers nothing; a record without one is
    refused, naming its row."""
    index = stabbing.IntervalIndex(RECORDS.start, RECORDS.end, sequences=RECORDS.chrom)
    assert pairs(index.stab([150, 150, 160], missing)) == [(0, 0), (2, 1)]
    assert index.count_overlap([150, 150, 160], [151, 151, 161], missing).tolist() == [1, 0, 1]
    with pytest.raises(ValueError, match=r"sequences\[1\] is missing: every record needs"):
        stabbing.IntervalIndex([1, 2, 3], [4, 5, 6], sequences=missing)


def test_missing_integers():
    index = stabbing.IntervalIndex([1, 1], [5, 5], sequences=[7, 9])
    asked = pd.Series([9, None, 7], dtype="Int64")
    assert pairs(index.stab([2, 2, 2], asked)) == [(0, 1), (2, 0)]
    assert index.sequence_codes(asked).tolist() == [1, -1, 0]
    with pytest.raises(ValueError, match=r"sequences\[1\] is missing"):
        stabbing.IntervalIndex([1, 1, 1], [5, 5, 5], sequences=asked)
    # Coordinates must all be there; the message says how to get there.
    for column in ("starts", "ends"):
        arrays = {"starts": pd.Series([1, 2]), "ends": pd.Series([5, 6])}
        arrays[column] = arrays[column].astype("Int64")
        arrays[column][1] = pd.NA
        with pytest.raises(ValueError, match=column + r"\[1\] is missing .* drop or fill"):
            stabbing.IntervalIndex(arrays["starts"], arrays["ends"])
    with pytest.raises(ValueError, match=r"points\[0\] is missing"):
        index.stab(pd.Series([None, 2], dtype="Int64"), [7, 7])


def test_a_float_column_of_whole_numbers_is_refused_with_a_hint():
    """pandas makes an integer column float when it once held NaN."""
    starts = pd.Series([1.0, 2.0])
    with pytest.raises(TypeError, match=r"\.astype\(np\.int64\)"):
        stabbing.IntervalIndex(starts, [5, 6])
    index = stabbing.IntervalIndex(starts.astype(np.int64), [5, 6])
    assert len(index) == 2
