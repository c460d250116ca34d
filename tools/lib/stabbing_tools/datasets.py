"""The real interval files the reports run on: the datasets and the Debian
packages that ship them, the cache tools/fetch-data fills (files as shipped,
MANIFEST.tsv with their hashes), the files derived from them in
CACHE/derived/ (recorded in DERIVED.tsv), the readers and writers those
need, and the pairs of the real-data report."""

import gzip
import hashlib
import math
import os
import random
import zlib

from . import ROOT
from .text import DASH, table

DEFAULT_CACHE = os.path.join(ROOT, "data", "cache")
MANIFEST = "MANIFEST.tsv"
MANIFEST_COLUMNS = ["dataset", "package", "version", "path", "deb_bytes", "sha256",
                    "intervals"]
DERIVED_COLUMNS = ["file", "source", "source_sha256", "sha256", "intervals"]
GFF_NAMES = (".gff", ".gff3", ".gtf", ".gff.gz", ".gff3.gz", ".gtf.gz")


class ManifestError(Exception):
    """A manifest that cannot be read or does not have the expected form."""


class DataError(Exception):
    """A data file that cannot be used, with the reason."""


class Dataset:
    """One interval file inside one Debian package. `kind` tells how its data
    lines look (for counting): bed, gff, or table (tab-separated with a
    header line). `known_sha256` is the file's hash in the package version
    this list was written against; a later version may differ, which is
    reported but accepted."""

    def __init__(self, name, package, path, kind, known_sha256, about):
        self.name, self.package, self.path = name, package, path
        self.kind, self.known_sha256, self.about = kind, known_sha256, about


CHROMHMM = "usr/share/doc/chromhmm/examples/COORDS"
DATASETS = [
    Dataset("refseq-exons-hg38", "chromhmm-example",
            f"{CHROMHMM}/hg38/RefSeqExon.hg38.bed.gz", "bed",
            "0e6366d9b2f3d71a581b5a27eb6ab10def25250069ae9607c960ea55de696e25",
            "RefSeq exons of human assembly hg38"),
    Dataset("refseq-genes-hg38", "chromhmm-example",
            f"{CHROMHMM}/hg38/RefSeqGene.hg38.bed.gz", "bed",
            "19433b463bfc06c5715d9ceb09eb98c638ee56cd31fb97399d692edda1f37613",
            "RefSeq genes of human assembly hg38"),
    Dataset("refseq-exons-hg19", "chromhmm-example",
            f"{CHROMHMM}/hg19/RefSeqExon.hg19.bed.gz", "bed",
            "b20ff9de23005d514e6b2bb57051cbd62dfe9b8f37b7f48affd05e6bb6e9ab9b",
            "RefSeq exons of human assembly hg19, the SNPs' assembly"),
    Dataset("refseq-genes-hg19", "chromhmm-example",
            f"{CHROMHMM}/hg19/RefSeqGene.hg19.bed.gz", "bed",
            "8d86482455956aef6ddb17bd204f9787238079c51c14770d9679013b145138c3",
            "RefSeq genes of human assembly hg19, the SNPs' assembly"),
    Dataset("mouse-annotation", "drop-seq-testdata",
            "usr/share/doc/drop-seq/examples/org/broadinstitute/transcriptome/"
            "annotation/mm10.reduced.gtf.gz", "table",
            "25e4bf96d7619e3e5a4b462b70e44c2f5ee9cb66ddb53e696731535de66ac3de",
            "reduced mouse mm10 annotation: genes, transcripts, exons, introns; "
            "despite its name a table with a header line, not GTF"),
    Dataset("fly-gff", "python3-gffutils",
            "usr/lib/python3/dist-packages/gffutils/test/data/"
            "dmel-all-no-analysis-r5.49_50k_lines.gff", "gff",
            "e623f34bc1e52e17728dc838d6c9fe322159541607ebcc1a9480f4fb33f28193",
            "first 50,000 lines of FlyBase r5.49 (fly chromosome arm 2L), with a "
            "feature spanning the whole arm"),
    Dataset("bedtools-db500k", "bedtools-test",
            "usr/share/bedtools/test/intersect/sortAndNaming/bigTests/db500K.bed", "bed",
            "b49970ca7aab213c02560e03db4272bce7301efcb56b1a40fe368cc6ffebf8a3",
            "bedtools' 500,000-interval test database"),
    Dataset("bedtools-q500k", "bedtools-test",
            "usr/share/bedtools/test/intersect/sortAndNaming/bigTests/q500K.bed", "bed",
            "7092f87604b1a859b3086152685ab23bee91b3499c5bfd4a52abfcaf04a66e00",
            "bedtools' 500,000-interval test queries"),
    Dataset("snps", "python3-pybedtools",
            "usr/lib/python3/dist-packages/pybedtools/test/data/snps.bed.gz", "bed",
            "c392bb3a84f5ea79e84da39844faf9a71cd1c5e94cd89eeafc6883548c9d0685",
            "800,000 SNP positions (one-base BED intervals) on hg19 chr1 and chr21"),
    Dataset("exome-targets", "cnvkit",
            "usr/share/doc/cnvkit/examples/data/interval-exome.target-267.bed", "bed",
            "547618465515b10dee01e9802f35ad0834c41c04ae6263bee6f1a2a2b1dd6bcc",
            "exome capture targets, disjoint"),
]


class Pair:
    """An interval dataset of the manifest and its query points: the starts
    of another dataset's records, or random points."""

    def __init__(self, name, intervals, starts_of=None, about=""):
        self.name, self.intervals, self.starts_of, self.about = (
            name, intervals, starts_of, about)


# The real-data report's pairs; the Python report asks the same.
PAIRS = [
    Pair("snps-in-exons", "refseq-exons-hg19", starts_of="snps",
         about="800,000 SNP positions against the RefSeq exons of their assembly (hg19)"),
    Pair("snps-in-genes", "refseq-genes-hg19", starts_of="snps",
         about="The same SNPs against RefSeq genes, intervals up to 2.3 Mb long"),
    Pair("exons-hg38", "refseq-exons-hg38",
         about="Random points against the RefSeq exons of hg38"),
    Pair("genes-hg38", "refseq-genes-hg38",
         about="Random points against the RefSeq genes of hg38"),
    Pair("bedtools-500k", "bedtools-db500k", starts_of="bedtools-q500k",
         about="The starts of bedtools' 500,000 query intervals against its "
               "500,000-interval database"),
    Pair("mouse-annotation", "mouse-annotation",
         about="Random points against a mouse annotation of 1.66 million nested "
               "genes, transcripts, exons and introns"),
    Pair("fly-gff", "fly-gff",
         about="Random points against fly features, one of which spans the "
               "whole chromosome arm"),
    Pair("exome-targets", "exome-targets",
         about="Random points against disjoint exome capture targets"),
]


# ---------------------------------------------------------------- files


def sha256_of(path):
    """The SHA-256 of a file's bytes, as hexadecimal digits."""
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def open_text(path):
    """Opens a plain or gzip-compressed (by its name) text file for reading;
    bytes that are not UTF-8 are replaced."""
    if path.endswith(".gz"):
        return gzip.open(path, "rt", encoding="utf-8", errors="replace")
    return open(path, encoding="utf-8", errors="replace")


def is_record(line):
    """Whether a line of a BED or GFF file holds a record: not blank, no
    comment, track or browser line."""
    return bool(line.strip()) and not line.startswith(("#", "track", "browser"))


def records_of(path):
    """(sequence, begin, end) half-open of each record of a BED or GFF file,
    one at a time."""
    gff = path.endswith(GFF_NAMES)
    first = 3 if gff else 1
    with open_text(path) as lines:
        for line in lines:
            if is_record(line):
                fields = line.rstrip("\r\n").split("\t", first + 2)
                yield fields[0], int(fields[first]) - (1 if gff else 0), int(fields[first + 1])


def count_intervals(path, kind):
    """The data lines of a file: BED lines with three fields or more, GFF
    feature lines of nine fields, or a table's lines after its header.
    Comments, blank lines and BED track/browser lines do not count."""
    count = 0
    with open_text(path) as lines:
        if kind == "table":
            next(lines, None)
        for line in lines:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if kind == "bed":
                if line.startswith(("track", "browser")) or len(fields) < 3:
                    continue
            elif kind == "gff":
                if line.startswith(">"):
                    break  # an appended FASTA section ends the features
                if len(fields) != 9:
                    continue
            count += 1
    return count


def interval_shape(path):
    """(longest closed interval, deepest point) of a BED or GFF file: the
    length of the longest record and the most records containing one
    position."""
    by_sequence, longest = {}, 0
    for sequence, begin, end in records_of(path):
        longest = max(longest, end - begin)
        events = by_sequence.setdefault(sequence, [])
        events += [(begin, 1), (end, -1)]
    deepest = 0
    for events in by_sequence.values():
        events.sort()  # at one position, endings (-1) come before starts
        depth = 0
        for _position, change in events:
            depth += change
            deepest = max(deepest, depth)
    return longest, deepest


# ---------------------------------------------------------------- the manifest


def local_path(cache, dataset):
    return os.path.join(cache, dataset.package, dataset.path)


def cached_file(cache, row):
    """The cached file of a manifest row."""
    return os.path.join(cache, row["package"], row["path"])


def read_manifest(cache, missing_ok=False):
    """{dataset: row dict} of CACHE/MANIFEST.tsv. A missing manifest is empty
    when missing_ok, else an error; so is one that cannot be read, has
    another header, or a line with the wrong number of fields."""
    path = os.path.join(cache, MANIFEST)
    if missing_ok and not os.path.exists(path):
        return {}
    try:
        with open(path, encoding="utf-8") as manifest:
            lines = manifest.read().splitlines()
    except OSError as error:
        raise ManifestError(f"{path}: cannot read: {error.strerror}") from error
    if not lines or lines[0].split("\t") != MANIFEST_COLUMNS:
        raise ManifestError(f"{path}: unexpected header; delete it to fetch anew")
    rows = {}
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != len(MANIFEST_COLUMNS):
            raise ManifestError(f"{path}:{number}: expected {len(MANIFEST_COLUMNS)} "
                                f"fields, found {len(fields)}")
        rows[fields[0]] = dict(zip(MANIFEST_COLUMNS, fields))
    return rows


def write_table(path, columns, rows, order):
    """A tab-separated table with a header, rows in order, through a
    temporary file so that an interrupted run leaves the old one."""
    with open(path + ".tmp", "w", encoding="utf-8") as table:
        table.write("\t".join(columns) + "\n")
        for name in order:
            table.write("\t".join(str(rows[name][c]) for c in columns) + "\n")
    os.replace(path + ".tmp", path)


def write_manifest(cache, rows):
    """Writes the manifest in the order of DATASETS (unknown names last)."""
    place = {d.name: i for i, d in enumerate(DATASETS)}
    write_table(os.path.join(cache, MANIFEST), MANIFEST_COLUMNS, rows,
                sorted(rows, key=lambda n: (place.get(n, len(place)), n)))


def verify(cache, dataset, rows):
    """None when the cached file exists and matches its manifest row, else
    the reason it does not."""
    row = rows.get(dataset.name)
    path = local_path(cache, dataset)
    if row is None:
        return "not in the manifest"
    if row["package"] != dataset.package or row["path"] != dataset.path:
        return "the manifest names another file"
    if not os.path.isfile(path):
        return f"{path} is missing"
    actual = sha256_of(path)
    if actual != row["sha256"]:
        return f"SHA-256 mismatch: {path} has {actual}, the manifest says {row['sha256']}"
    return None


# ---------------------------------------------------------------- derived files


def table_to_bed(source, target):
    """Rewrites the mouse annotation table (header line; chr, start, end,
    ..., annotationType; 1-based closed) as BED. Returns the number of
    intervals written."""
    count = 0
    with open_text(source) as table, open(target, "w", encoding="utf-8") as bed:
        header = table.readline().rstrip("\n").split("\t")
        if header[:3] != ["chr", "start", "end"]:
            raise DataError(f"{source}: expected a header chr, start, end, found "
                            f"{' '.join(header[:3])}")
        kind_column = header.index("annotationType") if "annotationType" in header else None
        for number, line in enumerate(table, start=2):
            fields = line.rstrip("\n").split("\t")
            try:
                start, end = int(fields[1]), int(fields[2])
            except (IndexError, ValueError) as error:
                raise DataError(f"{source}:{number}: no start and end") from error
            if start < 1 or end < start:
                raise DataError(f"{source}:{number}: not a closed interval "
                                f"[{start}, {end}]")
            name = fields[kind_column] if kind_column is not None else "."
            bed.write(f"{fields[0]}\t{start - 1}\t{end}\t{name}\n")
            count += 1
    return count


# Files the readers cannot take as shipped: dataset -> (derived file name,
# converter, what the conversion does).
CONVERSIONS = {
    "mouse-annotation": (
        "mm10.reduced.bed", table_to_bed,
        "mm10.reduced.gtf.gz is a table with a header line (chr, start, end, strand, "
        "names, annotationType, ...) with 1-based closed coordinates, not GTF; it is "
        "rewritten as BED (chr, start - 1, end, annotationType)"),
}


def every_kth_line(source, target, limit):
    """Writes about `limit` record lines of a file, every k-th in order.
    Returns the number written."""
    with open_text(source) as lines:
        data = [line for line in lines if is_record(line)]
    chosen = data[::max(1, math.ceil(len(data) / limit))]
    with open(target, "w", encoding="utf-8") as out:
        out.writelines(line if line.endswith("\n") else line + "\n" for line in chosen)
    return len(chosen)


def write_points(source, target, count, seed):
    """count random 1-base BED records over the covered span of each
    sequence, shared out in proportion to the spans, from random.Random(seed)."""
    spans = {}
    for sequence, begin, end in records_of(source):
        low, high = spans.get(sequence, (begin, end))
        spans[sequence] = (min(low, begin), max(high, end))
    total = sum(high - low for low, high in spans.values())
    # Whole shares by the largest remainders, so that exactly count are drawn.
    exact = {s: count * (high - low) / total for s, (low, high) in spans.items()} \
        if total else {}
    shares = {s: int(x) for s, x in exact.items()}
    for s in sorted(exact, key=lambda s: shares[s] - exact[s])[:count - sum(shares.values())]:
        shares[s] += 1
    rng = random.Random(seed)
    written = 0
    with open(target, "w", encoding="utf-8") as out:
        for sequence, (low, high) in spans.items():
            for _ in range(shares.get(sequence, 0)):
                position = rng.randrange(low, high)
                out.write(f"{sequence}\t{position}\t{position + 1}\n")
                written += 1
    return written


def write_starts(source, target):
    """The first base of each record, as BED."""
    count = 0
    with open(target, "w", encoding="utf-8") as out:
        for sequence, begin, _end in records_of(source):
            out.write(f"{sequence}\t{begin}\t{begin + 1}\n")
            count += 1
    return count


def write_prefixed(source, target):
    """The file with "chr" before each record's sequence name."""
    count = 0
    with open_text(source) as lines, open(target, "w", encoding="utf-8") as out:
        for line in lines:
            if is_record(line):
                line = "chr" + line
                count += 1
            out.write(line)
    return count


def write_sorted(source, target):
    """A copy sorted as `sort -k1,1 -k2,2n` would (by sequence in byte order,
    then start), the lines that are no records first: what bedtools'
    -sorted needs."""
    column = 3 if source.endswith(GFF_NAMES) else 1
    head, body = [], []
    with open_text(source) as lines:
        for line in lines:
            if not line.endswith("\n"):
                line += "\n"
            if not is_record(line):
                head.append(line)
                continue
            fields = line.split("\t", column + 1)
            body.append((fields[0].encode(), int(fields[column]), line))
    body.sort(key=lambda row: (row[0], row[1]))
    with open(target, "w", encoding="utf-8") as out:
        out.writelines(head)
        out.writelines(line for _s, _p, line in body)
    return len(body)


# BGZF: gzip members of at most 64 KiB, each naming its own size in an
# extra field, so that a reader can find every member without inflating
# any; an empty member ends the file.
BGZF_TEXT = 65280
BGZF_END = bytes.fromhex("1f8b08040000000000ff0600424302001b0003000000000000000000")


def bgzf_block(text):
    """One BGZF member holding text (at most BGZF_TEXT bytes)."""
    deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
    data = deflate.compress(text) + deflate.flush()
    size = 18 + len(data) + 8
    header = (bytes.fromhex("1f8b08040000000000ff0600") + b"BC"
              + (2).to_bytes(2, "little") + (size - 1).to_bytes(2, "little"))
    return (header + data + zlib.crc32(text).to_bytes(4, "little")
            + len(text).to_bytes(4, "little"))


def write_bgzf(source, target):
    """source (plain text) compressed as BGZF, as bgzip writes it. Returns
    the number of records."""
    with open(source, "rb") as text, open(target, "wb") as out:
        for block in iter(lambda: text.read(BGZF_TEXT), b""):
            out.write(bgzf_block(block))
        out.write(BGZF_END)
    return sum(1 for _ in records_of(source))


def read_derived(cache):
    path = os.path.join(cache, "derived", "DERIVED.tsv")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as table:
        lines = table.read().splitlines()
    return {row["file"]: row for row in
            (dict(zip(DERIVED_COLUMNS, line.split("\t"))) for line in lines[1:])}


def derive(cache, name, source_row, make):
    """CACHE/derived/NAME made from a cached file by make(source, target),
    made again only when its source or its own bytes changed. Returns its
    path and its DERIVED.tsv row."""
    folder = os.path.join(cache, "derived")
    os.makedirs(folder, exist_ok=True)
    rows = read_derived(cache)
    target = os.path.join(folder, name)
    row = rows.get(name)
    if (row is None or row["source_sha256"] != source_row["sha256"]
            or not os.path.exists(target) or sha256_of(target) != row["sha256"]):
        count = make(cached_file(cache, source_row), target + ".tmp")
        os.replace(target + ".tmp", target)
        row = {"file": name, "source": source_row["dataset"],
               "source_sha256": source_row["sha256"], "sha256": sha256_of(target),
               "intervals": count}
        rows[name] = row
        write_table(os.path.join(folder, "DERIVED.tsv"), DERIVED_COLUMNS, rows,
                    sorted(rows))
    return target, row


class Derived:
    """The files a report reads, with the derived ones it used and how each
    was made (for the report's data section)."""

    def __init__(self, cache, manifest):
        self.cache, self.manifest = cache, manifest
        self.made = {}  # name -> (how, DERIVED.tsv row)

    def derive(self, name, dataset, make, how):
        path, row = derive(self.cache, name, self.manifest[dataset], make)
        self.made[name] = (how, row)
        return path

    def interval_file(self, dataset):
        """The file the readers take for a dataset: as cached, or converted."""
        if dataset in CONVERSIONS:
            name, convert, how = CONVERSIONS[dataset]
            return self.derive(name, dataset, convert, how)
        return cached_file(self.cache, self.manifest[dataset])

    def lines(self, skip=()):
        """One line per derived file used: its name, hash and how it was made."""
        return [f"- `derived/{name}` (SHA-256 `{row['sha256'][:16]}…`, "
                f"{int(row['intervals']):,} intervals): {how}."
                for name, (how, row) in sorted(self.made.items())
                if not name.startswith(tuple(skip))]


def data_table(manifest, used, shapes=None):
    """The report's table of the cached files it read."""
    shapes = shapes or {}
    header = ["dataset", "package", "version", ".deb size", "file in the package",
              "SHA-256", "intervals"] + (["longest", "deepest"] if shapes else [])
    rows = []
    for name in used:
        row = manifest[name]
        cells = [name, row["package"], row["version"], f"{int(row['deb_bytes']) / 1e6:.1f} MB",
                 f"`{row['path']}`", f"`{row['sha256'][:16]}…`", f"{int(row['intervals']):,}"]
        if shapes:
            longest, deepest = shapes.get(name, (None, None))
            cells += [DASH if longest is None else f"{longest:,}",
                      DASH if deepest is None else f"{deepest:,}"]
        rows.append(cells)
    lines = ["## Data", "", "Each file comes unchanged from a Debian package "
             "(`tools/fetch-data`); the SHA-256 is of the file as shipped, as "
             "`MANIFEST.tsv` of the cache records it.", ""]
    lines += table(header, rows, "lllrllr" + ("rr" if shapes else ""))
    if shapes:
        lines += ["", "*longest*: the longest record; *deepest*: the most records "
                  "containing one position."]
    return lines + [""]
