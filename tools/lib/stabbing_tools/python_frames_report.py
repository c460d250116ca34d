"""The parts of the Python report about data frames and Dask: the frames
functions (stabbing.overlap how="inner", stabbing.count_overlaps) against
bioframe's and pyranges' on frames of real data, every answer checked equal
first; a Dask count on 10^7 query rows with one and with four worker
processes; count_stab against stab; and what the name-to-code mapping of a
column of names costs next to the query it serves.

Each measure gives rows for a table and Targets; python_report writes them.
"""

import gc
import time

from .text import DASH, Target, median, table

FRAMES_GOAL, DASK_GOAL, DASK_ROWS, DASK_WORKERS = 5.0, 2.5, 10_000_000, 4
PICKLE_GOAL, PICKLE_RECORDS = 20.0, 10_000_000
MOUSE_POINTS = 1_000_000


class FramePair:
    """Frames of queries (df1) and records (df2) from the report's datasets:
    another dataset's records, or random points (as [p, p + 1)) over the
    records' spans."""

    def __init__(self, name, records, queries=None, points=0, rename_to_chr=False, about=""):
        self.name, self.records, self.queries = name, records, queries
        self.points, self.rename_to_chr, self.about = points, rename_to_chr, about


FRAME_PAIRS = [
    FramePair("bedtools-intervals", "bedtools-db500k", "bedtools-q500k",
              about="q500K in db500K"),
    FramePair("exons-in-genes", "refseq-genes-hg38", "refseq-exons-hg38",
              about="the hg38 exons in the genes"),
    FramePair("targets-in-exons", "refseq-exons-hg19", "exome-targets", rename_to_chr=True,
              about="the exome targets in the hg19 exons"),
    FramePair("points-in-mouse", "mouse-annotation", points=MOUSE_POINTS,
              about="1,000,000 random points against the mouse annotation"),
]


def frame_of(np, pd, records, names=None):
    """A bioframe frame (chrom, start, end: half-open, 0-based) of a
    report.Records, with the row number as id."""
    return pd.DataFrame({"chrom": (records.names if names is None else names).astype(object),
                         "start": records.starts, "end": records.ends,
                         "id": np.arange(len(records.starts))})


def load_frames(np, pd, stabbing, pair, files, quick, random_points, records_of):
    records = records_of(stabbing.read_intervals(files[pair.records]))
    df2 = frame_of(np, pd, records)
    if pair.queries is None:
        count = 10_000 if quick else pair.points
        starts, names = random_points(np, records, count)
        df1 = pd.DataFrame({"chrom": names.astype(object), "start": starts,
                            "end": starts + 1, "id": np.arange(len(starts))})
    else:
        other = records_of(stabbing.read_intervals(files[pair.queries]))
        names = other.names
        if pair.rename_to_chr:
            names = np.char.add(np.where(np.char.startswith(names, "chr"), "", "chr"), names)
        df1 = frame_of(np, pd, other, names)
    if quick and len(df1) > 10_000:
        df1 = df1.iloc[::len(df1) // 10_000].reset_index(drop=True)
        df1["id"] = np.arange(len(df1))
    return df1, df2


def timed(call, repetitions):
    """(median seconds, the first answer)."""
    seconds, answer = [], None
    for k in range(repetitions):
        gc.collect()
        started = time.perf_counter()
        result = call()
        seconds.append(time.perf_counter() - started)
        if k == 0:
            answer = result
        del result
    return median(seconds), answer


def pairs_key(np, queries, records):
    queries, records = (np.asarray(a, dtype=np.int64) for a in (queries, records))
    return np.sort(queries * (int(records.max(initial=0)) + 1) + records)


def frame_calls(np, pd, df1, df2):
    """{(operation, library): (call, answer as comparable array)}: the inner
    join as sorted (df1 id, df2 id) keys, the counts by df1 id."""
    import stabbing
    calls = {}
    calls["overlap", "stabbing"] = (
        lambda: stabbing.overlap(df1, df2, how="inner"),
        lambda out: pairs_key(np, out["id"], out["id_"]))
    calls["overlap", "stabbing, threads=0"] = (
        lambda: stabbing.overlap(df1, df2, how="inner", threads=0),
        lambda out: pairs_key(np, out["id"], out["id_"]))
    calls["count_overlaps", "stabbing"] = (
        lambda: stabbing.count_overlaps(df1, df2),
        lambda out: out["count"].to_numpy(np.int64))
    calls["count_overlaps", "stabbing, threads=0"] = (
        lambda: stabbing.count_overlaps(df1, df2, threads=0),
        lambda out: out["count"].to_numpy(np.int64))
    index = stabbing.IntervalIndex.from_frame(df2)
    calls["overlap", "stabbing, index built once"] = (
        lambda: stabbing.overlap(df1, df2, how="inner", index=index),
        lambda out: pairs_key(np, out["id"], out["id_"]))
    try:
        import bioframe
        calls["overlap", "bioframe"] = (
            lambda: bioframe.overlap(df1, df2, how="inner"),
            lambda out: pairs_key(np, out["id"], out["id_"]))
        calls["count_overlaps", "bioframe"] = (
            lambda: bioframe.count_overlaps(df1, df2),
            lambda out: out["count"].to_numpy(np.int64))
    except ImportError:
        pass
    try:
        import pyranges
        ranges1 = pyranges.PyRanges(df1.rename(columns={
            "chrom": "Chromosome", "start": "Start", "end": "End", "id": "Query"}))
        ranges2 = pyranges.PyRanges(df2.rename(columns={
            "chrom": "Chromosome", "start": "Start", "end": "End", "id": "Record"}))
        calls["overlap", "pyranges"] = (
            lambda: ranges1.join(ranges2, nb_cpu=1),
            lambda out: pairs_key(np, out.df["Query"], out.df["Record"]) if len(out)
            else np.empty(0, np.int64))

        def counted(out):
            frame = out.df.sort_values("Query")
            return frame["NumberOverlaps"].to_numpy(np.int64)
        calls["count_overlaps", "pyranges"] = (lambda: ranges1.count_overlaps(ranges2),
                                               counted)
    except ImportError:
        pass
    return calls


def measure_frames(np, pd, stabbing, files, quick, repetitions, random_points, records_of,
                   only=None):
    """(table rows, targets, failures)."""
    rows, targets, failures = [], [], []
    for pair in FRAME_PAIRS:
        if only and pair.name not in only:
            continue
        print(f"python-report: frames: {pair.name}", flush=True)
        try:
            df1, df2 = load_frames(np, pd, stabbing, pair, files, quick, random_points,
                                   records_of)
        except (KeyError, OSError, ValueError) as error:
            failures.append(f"{pair.name}: {error}")
            continue
        timings = {}
        calls = frame_calls(np, pd, df1, df2)
        for operation in ("overlap", "count_overlaps"):
            reference, results = None, DASH
            for (op, library), (call, canonical) in calls.items():
                if op != operation:
                    continue
                try:
                    seconds, answer = timed(call, repetitions)
                    found = canonical(answer)
                except Exception as error:  # noqa: BLE001 - a library's failure is reported
                    timings[operation, library] = f"failed: {type(error).__name__}: {error}"
                    continue
                if reference is None:
                    reference = found
                    results = f"{len(found) if operation == 'overlap' else int(found.sum()):,}"
                if not np.array_equal(found, reference):
                    timings[operation, library] = "answers differ from stabbing's"
                    continue
                timings[operation, library] = seconds
            for library in ("stabbing", "stabbing, threads=0", "stabbing, index built once",
                            "bioframe", "pyranges"):
                value = timings.get((operation, library))
                if value is None:
                    continue
                rows.append([pair.name, operation, library, f"{len(df1):,}", f"{len(df2):,}",
                             results, value if isinstance(value, str)
                             else f"{value * 1e3:,.1f}"])
            peers = [timings.get((operation, p)) for p in ("bioframe", "pyranges")]
            peers = [p for p in peers if isinstance(p, float)]
            ours = timings.get((operation, "stabbing"))
            if peers and isinstance(ours, float):
                targets.append(Target(f"{operation} frames to frames: fastest of bioframe and "
                                      "pyranges ÷ stabbing, one thread", min(peers) / ours,
                                      "≥", FRAMES_GOAL, pair.name))
            threaded = timings.get((operation, "stabbing, threads=0"))
            if peers and isinstance(threaded, float):
                targets.append(Target(f"{operation} frames to frames: the same, stabbing with "
                                      "threads=0", min(peers) / threaded, "≥", FRAMES_GOAL,
                                      pair.name))
    header = ["pair", "operation", "library", "df1 rows", "df2 rows", "pairs or overlaps",
              "ms"]
    return table(header, rows, "lllrrrr") if rows else [], targets, failures


# ---------------------------------------------------------------- Dask


def _points_partition(seed, rows, names, lows, highs):
    """One partition of random points over the records' sequences."""
    import numpy as np
    import pandas as pd
    generator = np.random.default_rng(seed)
    which = generator.integers(0, len(names), size=rows)
    starts = generator.integers(lows[which], highs[which])
    return pd.DataFrame({"chrom": np.asarray(names, dtype=object)[which], "start": starts,
                         "end": starts + 1})


def measure_dask(np, pd, df2, rows, workers_list=(1, DASK_WORKERS), partitions=40):
    """{workers: seconds} of stabbing.dask.count_overlaps over `rows` random
    points made on the workers, summed there; the sums checked equal."""
    import dask.dataframe as dd
    import distributed
    import stabbing.dask
    spans = df2.groupby("chrom", sort=False).agg(low=("start", "min"), high=("end", "max"))
    names, lows, highs = spans.index.to_numpy(), spans["low"].to_numpy(), spans["high"].to_numpy()
    per = rows // partitions
    seconds, totals = {}, {}
    for workers in workers_list:
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                      processes=True, host="127.0.0.1",
                                      dashboard_address=None, silence_logs=40) as cluster, \
                distributed.Client(cluster):
            meta = _points_partition(0, 0, names, lows, highs)

            def total(seeds):
                ddf1 = dd.from_map(_points_partition, seeds, args=(per, names, lows, highs),
                                   meta=meta)
                return stabbing.dask.count_overlaps(ddf1, df2)["count"].sum()
            # Warm: the workers import the module and build; the timed run's
            # keys are new, so nothing of the warm run is taken again.
            total(range(partitions, partitions + DASK_WORKERS)).compute()
            started = time.perf_counter()
            totals[workers] = int(total(range(partitions)).compute())
            seconds[workers] = time.perf_counter() - started
    if len(set(totals.values())) != 1:
        raise ValueError(f"the counts differ between runs: {totals}")
    return seconds, per * partitions


# ---------------------------------------------------------------- pickling


def measure_pickle(np, stabbing, records, repetitions):
    """(build seconds, pickle.loads seconds, pickled bytes) of an index of
    `records` random intervals in random order, medians; the loaded index
    checked to answer as the built one."""
    import pickle
    generator = np.random.default_rng(7)
    begins = generator.integers(0, 3_000_000_000, size=records)
    ends = begins + generator.integers(1, 10_000, size=records)
    build, index = timed(lambda: stabbing.IntervalIndex(begins, ends), repetitions)
    pickled = pickle.dumps(index)
    load, loaded = timed(lambda: pickle.loads(pickled), repetitions)
    points = generator.integers(0, 3_000_000_000, size=10_000)
    if not np.array_equal(loaded.count_stab(points), index.count_stab(points)):
        raise ValueError("the unpickled index answers otherwise")
    return build, load, len(pickled)


def pickle_lines(result, records):
    if isinstance(result, str):
        return [f"Not measured: {result}.", ""], []
    build, load, size = result
    lines = table(["records", "build s", "pickle.loads s", "pickled bytes per record",
                   "build ÷ loads"],
                  [[f"{records:,}", f"{build:.3f}", f"{load:.3f}", f"{size / records:.1f}",
                    f"{build / load:.1f}"]], "rrrrr") + [""]
    return lines, [Target(f"a pickled {records:,}-record index: build ÷ pickle.loads",
                          build / load, "≥", PICKLE_GOAL, "pickle")]


# ---------------------------------------------------------------- count_stab, names


def measure_counts(np, index, points, names, repetitions):
    """(stab seconds, count_stab seconds) on the same points."""
    stab, _ = timed(lambda: index.stab(points, names), repetitions)
    count, _ = timed(lambda: index.count_stab(points, names), repetitions)
    return stab, count


def measure_names(np, index, points, names, repetitions):
    """(seconds to code the names, as str objects; seconds of the stab
    asked by those codes)."""
    objects = names.astype(object)
    coding, codes = timed(lambda: index.sequence_codes(objects), repetitions)
    asking, _ = timed(lambda: index.stab(points, codes=codes), repetitions)
    return coding, asking


def dask_lines(result, rows):
    if isinstance(result, str):
        return [f"Not measured: {result}.", ""], []
    one, many = result[1], result[DASK_WORKERS]
    lines = table(["worker processes", "seconds", "rows per second"],
                  [[str(w), f"{s:.2f}", f"{rows / s:,.0f}"] for w, s in sorted(result.items())],
                  "rrr") + [""]
    return lines, [Target(f"Dask count_overlaps on {rows:,} rows: 1 worker ÷ "
                          f"{DASK_WORKERS} workers", one / many, "≥", DASK_GOAL, "dask")]


def ratio_text(value):
    return DASH if value is None else f"{value:.2f}"
