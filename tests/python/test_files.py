"""Indexes from interval files through the project's readers: BED in its own
half-open 0-based coordinates, GFF, GTF and tsv closed and 1-based, plain or
gzip-compressed; ids are positions among the records kept; read_intervals
gives the same records as arrays."""

import gzip
import os

import numpy as np
import pytest

import stabbing
from brute_force import assert_same_pairs, contains, pairs_of, same_sequence

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "files",
                      "sample.bed")

BED = ("track name=t\n# a comment\nchr1\t10\t20\tf0\nchr1\t15\t15\tempty\n"
       "chr2\t0\t5\nchr1\t19\t30\n")
GFF = ("##gff-version 3\nchr1\tsrc\tgene\t11\t20\t.\t+\t.\tID=a\n"
       "chr2\tsrc\texon\t1\t5\t.\t+\t.\tID=b\nchr1\tsrc\texon\t20\t30\t.\t+\t.\tID=c\n"
       "##FASTA\n>chr1\nACGT\n")
TSV = "chr1\t11\t20\nchr2\t1\t5\nchr1\t20\t30\n"


def write(folder, name, text):
    path = os.path.join(folder, name)
    opener = gzip.open if name.endswith(".gz") else open
    with opener(path, "wt") as out:
        out.write(text)
    return path


@pytest.mark.parametrize("name, text, closed", [
    ("a.bed", BED, False), ("a.bed.gz", BED, False), ("a.gff3", GFF, True),
    ("a.gtf.gz", GFF, True), ("a.tsv", TSV, True),
])
def test_small_files(tmp_path, name, text, closed):
    """The same three records in every format: BED's [10, 20), [0, 5) and
    [19, 30) are the closed [11, 20], [1, 5] and [20, 30] of the others; the
    zero-length BED record is left out and takes no id."""
    path = write(str(tmp_path), name, text)
    index = stabbing.IntervalIndex.from_file(path)
    assert len(index) == 3 and index.closed == closed
    assert index.sequences == ("chr1", "chr2")
    shift = 1 if closed else 0  # the 1-based position of a BED position
    points = np.array([9, 10, 19, 20, 29, 30]) + shift
    queries, ids = index.stab(points, np.array(["chr1"] * 6))
    assert sorted(zip(queries.tolist(), ids.tolist())) == [
        (1, 0), (2, 0), (2, 2), (3, 2), (4, 2)]
    assert index.count_stab([0 + shift, 4 + shift, 5 + shift], ["chr2"] * 3).tolist() == [1, 1, 0]
    records = stabbing.read_intervals(path)
    assert records.starts.tolist() == [10 + shift, 0 + shift, 19 + shift]
    assert records.ends.tolist() == [20, 5, 30]
    assert records.sequences.tolist() == ["chr1", "chr2", "chr1"]
    assert records.closed == closed
    # Regression: an index built from read_intervals' arrays without its
    # convention read GFF, GTF and tsv records as half-open, losing each
    # record's last position; from_intervals carries the convention.
    again = stabbing.IntervalIndex.from_intervals(records)
    assert again.closed == closed and again.sequences == index.sequences
    ends = np.array([20, 5, 30]) - (1 - shift)  # each record's last position
    names = np.array(["chr1", "chr2", "chr1"])
    for asked in (index, again):
        assert asked.count_stab(ends, names).tolist() == [2, 1, 1]
    assert stabbing.IntervalIndex.from_intervals(records, ids=[7, 8, 9]).stab(
        [ends[1]], ["chr2"])[1].tolist() == [8]


def test_sample_file_against_brute_force():
    index = stabbing.IntervalIndex.from_file(SAMPLE)
    records = stabbing.read_intervals(SAMPLE)
    again = stabbing.IntervalIndex.from_intervals(records)
    random = np.random.default_rng(3)
    points = random.choice(np.concatenate([records.starts, records.ends - 1,
                                           records.ends]), size=2000)
    names = random.choice(np.array(index.sequences), size=2000)
    mask = contains(False, records.starts, records.ends, points)
    mask &= same_sequence(records.sequences, names, len(records.starts), len(points))
    expected = pairs_of(mask, np.arange(len(records.starts)))
    assert_same_pairs(index.stab(points, names), expected)
    assert_same_pairs(again.stab(points, names), expected)


def test_from_intervals_needs_what_read_intervals_gives():
    with pytest.raises(TypeError, match="records must be what read_intervals gives"):
        stabbing.IntervalIndex.from_intervals((np.array([1]), np.array([2])))


@pytest.mark.parametrize("content, name, error, message", [
    ("chr1\t10\n", "bad.bed", ValueError, "bad.bed:1:"),
    ("chr1\t10\t5\n", "bad.bed", ValueError, "bad.bed:1:"),
    ("chr1\t10\t20\n", "bad.txt", ValueError, "the name does not tell the format"),
    (None, "missing.bed", FileNotFoundError, "missing.bed"),
])
def test_file_errors(tmp_path, content, name, error, message):
    path = os.path.join(str(tmp_path), name)
    if content is not None:
        write(str(tmp_path), name, content)
    for read in (stabbing.IntervalIndex.from_file, stabbing.read_intervals):
        with pytest.raises(error) as raised:
            read(path)
        assert message in str(raised.value)


def test_format_given_by_name(tmp_path):
    write(str(tmp_path), "records.txt", TSV)
    path = tmp_path / "records.txt"  # any path-like object
    assert len(stabbing.IntervalIndex.from_file(path, format="tsv")) == 3
    assert stabbing.read_intervals(path, format="TSV").closed
    with pytest.raises(ValueError, match="format must be"):
        stabbing.IntervalIndex.from_file(path, format="bam")


@pytest.mark.parametrize("name, text, closed", [
    ("wide.bed", "chr1\t5000000000\t5000000100\nchr1\t0\t4611686018427387902\n", False),
    ("wide.tsv", "chr1\t5000000001\t5000000100\nchr1\t1\t4611686018427387902\n", True),
])
def test_coordinates_beyond_32_bits(tmp_path, name, text, closed):
    """Files are read in 64 bits: positions past 2**31 are records, not
    errors, and keep their value."""
    path = write(str(tmp_path), name, text)
    records = stabbing.read_intervals(path)
    shift = 1 if closed else 0
    assert records.starts.tolist() == [5000000000 + shift, shift]
    assert records.ends.tolist() == [5000000100, 4611686018427387902]
    index = stabbing.IntervalIndex.from_file(path)
    assert index.count_stab([5000000050, 5000000100 + shift, 4611686018427387901],
                            ["chr1"] * 3).tolist() == [2, 1, 1]
