#!/usr/bin/env python3
"""Stands in for stabbing-compare where it is not built: takes its command
line, counts the intervals and sequences of the file and writes a table of
made-up times with its columns; with --list --json it prints the structure
list of data/catalog.json (made from the real one). The dataset named by
$FAKE_COMPARE_FAIL fails with exit status 1 and a message, as a malformed
file would; the structure named by $FAKE_COMPARE_FAIL_STRUCTURE fails in
every run, as a peer that throws does."""

import gzip
import os
import sys

COLUMNS = ("dataset structure intervals points results read_seconds build_ns_per_interval "
           "ns_per_query ns_per_result ns_per_query_random ns_per_result_random bytes "
           "peak_rss_bytes threads status").split()
CATALOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "catalog.json")
# structure, ns per reported interval as given, in random order
TIMES = [("forest", 6.0, 12.0), ("compact-forest", 4.0, 9.0), ("index", 3.5, 7.0),
         ("window-2", 9.0, 20.0),
         ("window-16", 14.0, 30.0), ("back-links", 3.0, 6.0), ("brute-force", 900.0, 900.0),
         ("iitii", 5.0, 8.0), ("cgal-skip-list", 7.0, 10.0)]


def main(argv):
    if argv == ["--list", "--json"]:
        with open(CATALOG, encoding="utf-8") as source:
            sys.stdout.write(source.read())
        return 0
    options, positional = {}, []
    i = 0
    while i < len(argv):
        if argv[i] in ("--dataset", "--tsv", "--seed", "--random-points", "--starts-of"):
            options[argv[i]] = argv[i + 1]
            i += 2
        else:
            positional.append(argv[i])
            i += 1
    if len(positional) != 1 or "--tsv" not in options:
        print("usage: stabbing-compare [--dataset NAME] [--tsv FILE] [--seed S] INTERVALS "
              "(POINTS | --random-points K | --starts-of FILE)", file=sys.stderr)
        return 2
    dataset = options.get("--dataset", "data")
    if dataset == os.environ.get("FAKE_COMPARE_FAIL"):
        print(f"{positional[0]}:3: not a closed interval", file=sys.stderr)
        return 1
    opener = gzip.open if positional[0].endswith(".gz") else open
    with opener(positional[0], "rt") as data:
        lines = [line for line in data if line.strip() and not line.startswith("#")]
    intervals, sequences = len(lines), len({line.split("\t")[0] for line in lines})
    print(f"dataset {dataset}: {intervals} intervals on {sequences} sequences")
    points = int(options.get("--random-points", 1000))
    results = 2 * points
    with open(options["--tsv"], "w", encoding="utf-8") as table:
        table.write("\t".join(COLUMNS) + "\n")
        for name, given, shuffled in TIMES:
            if name == os.environ.get("FAKE_COMPARE_FAIL_STRUCTURE"):
                cells = [dataset, name, intervals, points] + ["nan"] * 10 + [
                    "failed: while building: made to fail"]
            else:
                cells = [dataset, name, intervals, points, results, 0.5, 40.0,
                         given * results / points, given, shuffled * results / points,
                         shuffled, 1 << 20, 1 << 24, 1, "ok"]
            table.write("\t".join(str(c) for c in cells) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
