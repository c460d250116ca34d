"""Runs one seeded benchmark sweep as many shards, in parallel, and merges them.

The sizes of "-n FIRST LAST STEP" (default 10 100 1) are split into shards of
K sizes each (default 1), each a command line of the benchmark of its own with
the shard's "-n", "-log FOLDER/shard-NNNN.txt", "-strict" and "-quiet"; the
other arguments are passed as given ("-log" is replaced). BENCHMARK-ARGS must
hold "-seed S": then every run draws from a source seeded from (S, n,
iteration) alone, and the shards' lines are the lines the one-process sweep
would write. The shards run through GNU parallel; their logs and provenance
sidecars stay in FOLDER, and FOLDER/merged.txt gets their lines in the order
of the one-process sweep.

Exit status: 0 merged, 1 a shard failed or is missing (no merged.txt),
2 a wrong command line.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

from . import ROOT

DEFAULT_BENCHMARK = os.path.join(ROOT, "build", "release", "stabbing-benchmark")

# The benchmark's options and the number of values each takes.
VALUE_COUNTS = {"-n": 3, "-rangemultiplicator": 1, "-chazelle": 1,
                "-queries": 1, "-iterations": 1, "-log": 1, "-seed": 1}
FLAGS = {"-onlySearch", "-exponentialLength", "-preciseClock", "-strict",
         "-quiet"}
WHOLE = re.compile(r"[+-]?[0-9]+")


class UsageError(Exception):
    pass


def whole_number(text, what, low=None, high=None):
    if not WHOLE.fullmatch(text):
        raise UsageError(f"{what}: \"{text}\" is not a whole number")
    value = int(text)
    if low is not None and value < low:
        raise UsageError(f"{what}: {value} is below {low}")
    if high is not None and value > high:
        raise UsageError(f"{what}: {value} is above {high}")
    return value


class Parser(argparse.ArgumentParser):
    """argparse whose errors are UsageErrors: one line, exit status 2."""

    def error(self, message):
        raise UsageError(message)


def parse_tool_arguments(arguments):
    parser = Parser(prog="tools/run-sweep", description=__doc__,
                    usage="%(prog)s [options] -o FOLDER -- BENCHMARK-ARGS", allow_abbrev=False,
                    formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", dest="folder", required=True, metavar="FOLDER",
                        help="where the shard logs, sidecars and merged.txt go "
                             "(created if missing)")
    parser.add_argument("--jobs", type=lambda v: whole_number(v, "--jobs", low=1),
                        metavar="N", help="shards at a time per host (default: one per "
                                          "processor)")
    parser.add_argument("--pin", action="store_true",
                        help="run the shard in job slot K on processor K - 1 only "
                             "(taskset), for timings: with --jobs at most the number of "
                             "physical cores")
    parser.add_argument("--hosts", metavar="FILE",
                        help="run on the hosts of FILE (GNU parallel's --sshloginfile); "
                             "each host needs the project built at the same commit under "
                             "the same path; the shard files are copied back")
    parser.add_argument("--sizes-per-shard", dest="per_shard", default=1, metavar="K",
                        type=lambda v: whole_number(v, "--sizes-per-shard", low=1),
                        help="problem sizes per shard (default 1)")
    parser.add_argument("--benchmark", default=DEFAULT_BENCHMARK, metavar="PATH",
                        help="the benchmark executable (default "
                             "build/release/stabbing-benchmark)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--dry-run", action="store_true",
                      help="print the shard command lines, one per line, and run nothing "
                           "(for a batch scheduler; see docs/benchmark.md)")
    mode.add_argument("--merge-only", action="store_true",
                      help="run nothing; merge the shards already in FOLDER")
    options = vars(parser.parse_args(arguments))
    if options["hosts"] is not None and not os.path.isfile(options["hosts"]):
        raise UsageError(f"--hosts: no file \"{options['hosts']}\"")
    return options


def parse_benchmark_arguments(arguments):
    """Returns (sizes (first, last, step), the arguments kept for every shard).

    Checked as the benchmark's "-strict" would, so that a sweep does not start
    with a command line every shard would refuse."""
    first, last, step = 10, 100, 1
    seed = None
    kept = []
    k = 0
    while k < len(arguments):
        argument = arguments[k]
        if argument in FLAGS:
            if argument not in ("-strict", "-quiet"):  # every shard gets both
                kept.append(argument)
            k += 1
            continue
        if argument not in VALUE_COUNTS:
            raise UsageError(f"\"{argument}\" is not a benchmark option")
        count = VALUE_COUNTS[argument]
        values = arguments[k + 1:k + 1 + count]
        if len(values) < count:
            raise UsageError(f"{argument} needs {count} value(s)")
        if any("\n" in v or "\t" in v for v in values):
            # A shard is one line of a job list.
            raise UsageError(f"{argument}: a value must not hold tabs or "
                             "line breaks")
        if argument == "-n":
            first, last, step = (whole_number(v, "-n") for v in values)
        elif argument == "-seed":
            seed = whole_number(values[0], "-seed", 0, 2**32 - 1)
        if argument not in ("-n", "-log"):
            kept += [argument, *values]
        k += 1 + count
    if seed is None:
        raise UsageError("the benchmark arguments must hold \"-seed S\": "
                         "unseeded runs depend on the runs before them")
    if first <= last and step < 1:
        raise UsageError(f"-n: STEP {step} must be at least 1")
    return (first, last, step), kept


def shards(sizes, per_shard):
    """Per shard, its (first, last, step), in the order of the sweep."""
    first, last, step = sizes
    result = []
    n = first
    while n <= last:
        shard_last = min(n + (per_shard - 1) * step, last)
        shard_last = n + (shard_last - n) // step * step
        result.append((n, shard_last, step))
        n = shard_last + step
    return result


def shard_logs(folder, count):
    width = max(4, len(str(count)))
    return [os.path.join(folder, f"shard-{k + 1:0{width}d}.txt")
            for k in range(count)]


def shard_command(benchmark, kept, sizes, log):
    first, last, step = sizes
    return [benchmark, *kept, "-n", str(first), str(last), str(step),
            "-log", log, "-strict", "-quiet"]


def run_shards(options, kept, plan, logs):
    parallel = shutil.which("parallel")
    if parallel is None:
        print("run-sweep: GNU parallel is not installed (tools/setup installs "
              "it)", file=sys.stderr)
        return False
    folder = options["folder"]
    table = os.path.join(folder, "shards.tsv")
    with open(table, "w", encoding="utf-8") as out:
        for (first, last, step), log in zip(plan, logs):
            out.write(f"{first}\t{last}\t{step}\t{log}\n")
    # parallel puts the shard's values, shell-quoted, in place of {1}..{4}.
    template = " ".join(shlex.quote(word)
                        for word in [options["benchmark"], *kept])
    template += " -n {1} {2} {3} -log {4} -strict -quiet"
    if options["pin"]:
        template = "taskset -c $(({%} - 1)) " + template  # {%}: the job slot
    command = [parallel, "--colsep", "\t", "--line-buffer",
               "--tagstring", "{4/}",
               "--joblog", os.path.join(folder, "joblog.txt")]
    if options["jobs"] is not None:
        command += ["--jobs", str(options["jobs"])]
    if options["hosts"] is not None:
        command += ["--sshloginfile", options["hosts"],
                    "--return", "{4}", "--return", "{4}.json"]
        template = f"mkdir -p {shlex.quote(folder)} && {template}"
    command += [template, "::::", table]
    return subprocess.run(command, check=False).returncode == 0


def shard_fault(log):
    """Why the shard's log cannot be merged, or None."""
    try:
        with open(log + ".json", encoding="utf-8") as file:
            sidecar = json.load(file)
        with open(log, encoding="utf-8") as file:
            lines = file.read().splitlines()
    except (OSError, ValueError) as error:
        return str(error)
    if sidecar.get("exit_status") != 0:
        return f"ended with exit status {sidecar.get('exit_status')}"
    if sidecar.get("lines_written") != len(lines):
        return (f"{len(lines)} lines, its sidecar says "
                f"{sidecar.get('lines_written')}")
    return None


def merge(folder, logs):
    merged = os.path.join(folder, "merged.txt")
    faults = [(log, shard_fault(log)) for log in logs]
    faults = [(log, fault) for log, fault in faults if fault is not None]
    if faults:
        if os.path.exists(merged):
            os.remove(merged)  # a stale merge would pass for this one
        for log, fault in faults:
            print(f"run-sweep: {log}: {fault}", file=sys.stderr)
        print(f"run-sweep: {len(faults)} of {len(logs)} shards failed; "
              f"nothing merged", file=sys.stderr)
        return False
    temporary = merged + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        for log in logs:
            with open(log, encoding="utf-8") as shard:
                shutil.copyfileobj(shard, out)
    os.replace(temporary, merged)
    print(f"run-sweep: {len(logs)} shards merged into {merged}")
    return True


def main(argv):
    split = argv.index("--") if "--" in argv else len(argv)
    try:
        options = parse_tool_arguments(argv[:split])
        sizes, kept = parse_benchmark_arguments(argv[split + 1:])
    except UsageError as error:
        print(f"run-sweep: {error}", file=sys.stderr)
        return 2
    options["folder"] = os.path.abspath(options["folder"])
    options["benchmark"] = os.path.abspath(options["benchmark"])
    if "\t" in options["folder"] or "\n" in options["folder"]:
        print("run-sweep: FOLDER must not hold tabs or line breaks",
              file=sys.stderr)
        return 2
    plan = shards(sizes, options["per_shard"])
    logs = shard_logs(options["folder"], len(plan))

    if options["dry_run"]:
        for sizes_of_shard, log in zip(plan, logs):
            print(shlex.join(shard_command(options["benchmark"], kept,
                                           sizes_of_shard, log)))
        return 0
    if not options["merge_only"]:
        if not os.access(options["benchmark"], os.X_OK):
            print(f"run-sweep: no benchmark at {options['benchmark']} (build "
                  f"it, or give --benchmark)", file=sys.stderr)
            return 2
        os.makedirs(options["folder"], exist_ok=True)
        if plan and not run_shards(options, kept, plan, logs):
            print("run-sweep: some shards failed (see "
                  f"{os.path.join(options['folder'], 'joblog.txt')})",
                  file=sys.stderr)
    if not os.path.isdir(options["folder"]):
        print(f"run-sweep: no folder {options['folder']}", file=sys.stderr)
        return 1
    return 0 if merge(options["folder"], logs) else 1


